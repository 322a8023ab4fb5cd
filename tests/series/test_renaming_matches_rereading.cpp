// SPDX-License-Identifier: GPL-3.0-or-later
// The operations keep one index of the folder's names for a whole run. Here every run is
// checked against a plain reference that reads the folder afresh wherever a run needs to
// know what it holds: before each rename, for each listing of the renumbering pass, and
// for each number the check counts.
// Both work on copies of one generated folder; final names, contents and messages must be
// the same.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <QDir>
#include <QRandomGenerator>
#include <QtTest>

#include "platform/file_list.h"
#include "platform/int_conv.h"
#include "platform/paths.h"
#include "platform/wildcard.h"
#include "series/rename_plan.h"
#include "series/series_fixture.h"
#include "series/series_names.h"

namespace {

// ---- the reference: the folder read again wherever the run needs it ----

struct Reference {
    QString folder;  // ending in "/"
    QStringList messages;

    // The wide filter also returns hidden names, folders, special files and dangling links, since
    // each of them can stand in the way of a rename.
    QStringList allEntries() const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot);
    }

    // The folder list's reading: plain files (links by their target), not hidden, sorted
    // ignoring case and then exactly.
    QStringList listing(const QString& pattern) const {
        QStringList names;
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            if (!name.startsWith(u'.') && MatchesWildcard(name, pattern)) names.append(name);
        // The exact comparison settles names that differ only in case, such as "IMG_001.jpg" and
        // "img_001.jpg". std::sort is not stable, so without it their order would be unspecified,
        // and renumbering picks pictures by position.
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            const int c = a.compare(b, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a < b;
        });
        return names;
    }

    void rename(const QString& sourceName, const QString& targetName) {
        // This has to come first: a request that changes nothing yields no message even if the
        // file is gone, and it never reaches renameat2, which would refuse a target that exists.
        if (sourceName == targetName) return;
        struct stat st;
        const QByteArray source = QFile::encodeName(folder + sourceName);
        const QByteArray target = QFile::encodeName(folder + targetName);
        // lstat looks at a link itself, so a dangling link still counts as present and can be
        // renamed. An earlier rename in the same run may already have moved the source away.
        if (lstat(source.constData(), &st) != 0) {
            messages.append(QStringLiteral("Невозможно переименовать \"%1\" в \"%2\": файл или "
                                           "папка не найдены.")
                                .arg(sourceName, targetName));
            return;
        }
        // The source itself is skipped, so a change of case alone, "img_001.jpg" to "IMG_001.jpg",
        // goes through unless another entry has that name in some spelling. The first clash found
        // gives the one message, and the file keeps its name.
        for (const QString& name : allEntries()) {
            if (name == sourceName || name.compare(targetName, Qt::CaseInsensitive) != 0) continue;
            // A name taken in other letter case is named as the folder spells it.
            messages.append(name == targetName
                                ? QStringLiteral("Невозможно переименовать \"%1\" в \"%2\": файл с "
                                                 "таким именем уже существует.")
                                      .arg(sourceName, targetName)
                                : QStringLiteral("Невозможно переименовать \"%1\" в \"%2\": уже "
                                                 "существует файл \"%3\".")
                                      .arg(sourceName, targetName, name));
            return;
        }
        // RENAME_NOREPLACE makes the kernel refuse an existing target instead of overwriting it. A
        // failed QVERIFY returns from this method only, so the test is marked as failed while the
        // caller carries on.
        QVERIFY(renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                          RENAME_NOREPLACE) == 0);
    }

    // Requests run in plan order, and each one meets the folder as the previous ones left it.
    // Paths are cut to bare names because rename puts this object's own folder in front.
    void carryOut(const RenamePlan& plan) {
        for (const RenameRequest& r : plan.requests)
            rename(ExtractFileName(r.source), ExtractFileName(r.target));
    }

    // Companions are the bare base or the base followed by a dot. For "IMG_001" that takes in
    // "img_001.jpg.xmp" but neither "IMG_001_sm.jpg" nor "IMG_0010.jpg".
    static bool isCompanion(const QString& name, const QString& base) {
        return name.compare(base, Qt::CaseInsensitive) == 0 ||
               name.startsWith(base + u'.', Qt::CaseInsensitive);
    }

    void renumber(ProgramState& state, const QString& prefix) {
        // The number of rounds is fixed before the first rename, while the picture for each round
        // comes from a new listing. Renames can change the sort order, so position i refers to the
        // folder as it stands in that round.
        const int pictures = static_cast<int>(listing(QStringLiteral("*.jpg")).size());
        for (int i = 0; i < pictures; ++i) {
            const QStringList now = listing(QStringLiteral("*.jpg"));
            if (i >= now.size()) break;
            const QString picture = now[i];
            const QString base = NameWithoutExtension(state, picture);
            // The base may serve as a pattern only if it has no mask characters. Otherwise, as
            // with "IMG*_001", all files are listed and isCompanion alone decides.
            const bool literal = !base.contains(u';') && !base.contains(u'*') &&
                                 !base.contains(u'?') && !folder.contains(u';');
            // This list is taken before the round's renames, so a file that gets its new name
            // inside the loop is not met again under it.
            const QStringList found =
                literal ? listing(base + QStringLiteral(".*")) : listing(QStringLiteral("*"));
            const QString newBase = prefix + FormatNumber3(i + 1);
            for (const QString& name : found) {
                if (!isCompanion(name, base)) continue;
                // The result is dropped on purpose: the call is made for what it leaves in state,
                // whose extension is read just below for this name rather than for the picture.
                NameWithoutExtension(state, name);
                // A file named after the whole picture keeps everything past the base. With
                // picture "IMG_001.jpg" and base "IMG_001", "IMG_001.jpg.xmp" keeps ".jpg.xmp";
                // other companions, such as "IMG_001.xmp", get the extension from state.
                const QString tail = name.startsWith(picture + u'.', Qt::CaseInsensitive)
                                         ? name.mid(base.size())
                                         : state.extension;
                rename(name, newBase + tail);
            }
        }
    }

    // The check with the folder list read again for every number.
    QStringList shown;
    // The mask the list is expected to hold when the check ends, whether it finishes or is cut
    // short by an error.
    QString checkMask;
    void check(ProgramState& state, const RunInputs& in, const QString& filter) {
        FileList list;
        list.setFolder(folder);
        list.setMask(in.prefix + filter);
        state.listCount = list.count();
        // At most three characters are kept, so "1000.jpg" after the prefix starts the count at
        // "100".
        state.numberText = NameAfterPrefix(in.referenceName, in.prefix).left(3);
        // A number is shown before its files are counted, so the first free one is shown too: with
        // files for 001 and 002, starting at 001, the texts end in 001, 002 and 003. If the first
        // count is zero, nothing is shown.
        while (state.listCount > 0) {
            const QString newText = in.prefix + state.numberText;
            shown.append(newText);
            list.setMask(newText + u'*');
            // Recorded before the number is parsed: if StrToInt throws, the line after the loop is
            // skipped and this mask is the one that stays.
            checkMask = list.mask();
            state.listCount = list.count();
            state.numberText = FormatNumber3(AddWrapping(StrToInt(state.numberText), 1));
        }
        checkMask = in.prefix + filter;
    }

    // Runs operation `index` as the reference does; the message of an error that ends it.
    QString run(int index, const RunInputs& in, const QString& filter) {
        ProgramState state;
        state.folder = folder;
        if (index == opCheck) {
            try {
                check(state, in, filter);
            } catch (const AppError& e) {
                return e.message();
            }
            return {};
        }
        if (index == opThumbs) {
            renumber(state, in.prefix);
            return {};
        }
        const QStringList entries = listing(in.prefix + filter);
        state.listCount = static_cast<int>(entries.size());
        RenamePlan plan;
        if (index == opRename) plan = PlanRename(state, entries, in);
        if (index == opReserve) plan = PlanReserve(state, entries, in);
        if (index == opOrder) plan = PlanOrder(state, entries, in);
        // The requests are carried out before the error is looked at, so a plan that was stopped
        // midway still renames what it had collected up to then.
        carryOut(plan);
        if (!plan.stoppedBy) return {};
        // An exception_ptr can only be read by throwing it again. An exception of a type other
        // than AppError passes on to the caller.
        try {
            std::rethrow_exception(plan.stoppedBy);
        } catch (const AppError& e) {
            return e.message();
        }
    }
};

// ---- generated folders ----

struct Generated {
    QStringList files;
    QStringList folders;
    RunInputs in;
    QString filter;
};

// The list must not be empty, as there would be no valid index to return.
QString Pick(QRandomGenerator& random, const QStringList& from) {
    return from[static_cast<qsizetype>(random.bounded(static_cast<quint32>(from.size())))];
}

Generated Generate(int index, quint32 seed) {
    QRandomGenerator random(seed);
    // Prefixes that differ only in case, that sort before and after the rest, Cyrillic
    // ones, and mask syntax inside a name.
    const QStringList prefixes{"IMG_", "img_",  "Img_",  "DSC_",  "A_",    "a_",    "Z_",
                               "z_",   "Фото_", "фото_", "ФОТО_", "IMG_;", "IMG*_", ""};
    const QStringList tails{".jpg",    ".JPG",    ".Jpg", ".xmp", ".XMP", ".JPG.xmp", ".jpg.xmp",
                            "_sm.jpg", "_SM.JPG", ".txt", "",     ".a.b", ".jpg.JPG"};
    const QStringList numbers{"001", "002", "003", "004", "005",  "006",  "007",
                              "008", "010", "012", "999", "1000", "0001", "00"};
    Generated g;
    const int count = 3 + static_cast<int>(random.bounded(30));
    // Names are compared exactly here, so spellings that differ only in case can land in one
    // folder. That calls for a file system that tells them apart.
    QSet<QString> taken;
    while (g.files.size() < count) {
        const QString name = Pick(random, prefixes) + Pick(random, numbers) + Pick(random, tails);
        if (name.isEmpty() || taken.contains(name)) continue;
        taken.insert(name);
        g.files.append(name);
    }
    // A hidden file and a folder named like pictures take part in no listing, but their
    // names are taken all the same.
    if (random.bounded(2)) g.files.append(QStringLiteral(".") + Pick(random, prefixes) + "002.jpg");
    if (random.bounded(2)) {
        const QString name = Pick(random, prefixes) + Pick(random, numbers) + ".jpg";
        if (!taken.contains(name)) g.folders.append(name);
    }
    g.filter = random.bounded(3) == 0 ? QStringLiteral("*.jpg") : QStringLiteral("*.*");
    g.in.prefix = Pick(random, prefixes);
    g.in.newPrefix = Pick(random, prefixes);
    // The reference file may be the hidden one, and it need not begin with the chosen prefix.
    g.in.referenceName = Pick(random, g.files);
    g.in.reserveCount = Pick(random, {"1", "2", "3", "-1", "0"});
    g.in.reserveBefore = random.bounded(2) == 0;
    g.in.thumbnails.widthLimit = QStringLiteral("192");
    // This extra draw comes last, so a given seed yields the same files for each operation.
    if (index == opThumbs) g.in.prefix = Pick(random, {"A_", "a_", "Z_", "IMG_", "DSC_", ""});
    // The prefix becomes part of a mask, so one with a semicolon is replaced by the empty prefix.
    // The new prefix may keep its semicolon.
    if (g.in.prefix.contains(u';')) g.in.prefix.clear();
    return g;
}

// Every entry of `folder` with what it holds (folders marked), sorted.
QStringList Contents(const QString& folder) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile file(folder + name);
        // The test fills each file with its original name, so a line like "A_001.jpg =
        // IMG_003.jpg" tells which file ended up where. Two swapped files show up even though the
        // set of names is unchanged.
        out.append(name + " = " +
                   (QFileInfo(folder + name).isDir()
                        ? QStringLiteral("<folder>")
                        : (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                          : QStringLiteral("<unreadable>"))));
    }
    return out;
}

}  // namespace

class RenamingMatchesRereadingTest : public QObject {
    Q_OBJECT

  private slots:
    void sameResult_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<quint32>("seed");
        // Five operations with 80 seeds each give 400 rows. The row name holds both values, which
        // is enough to run a failing case alone.
        for (const int index :
             {int(opCheck), int(opRename), int(opReserve), int(opOrder), int(opThumbs)})
            for (quint32 seed = 1; seed <= 80; ++seed)
                QTest::addRow("operation %d seed %u", index, seed) << index << seed;
    }
    void sameResult() {
        QFETCH(int, index);
        QFETCH(quint32, seed);
        const Generated g = Generate(index, seed);

        SeriesRig rig;
        QTemporaryDir referenceDir;
        Reference reference;
        reference.folder = referenceDir.path() + u'/';
        for (const QString& folder : {rig.folder(), reference.folder}) {
            for (const QString& name : g.files) {
                QFile file(folder + name);
                QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(name));
                file.write(name.toUtf8());
            }
            for (const QString& name : g.folders) QVERIFY(QDir(folder).mkdir(name));
        }

        rig.state.dialogFilter = g.filter;
        RunInputs in = g.in;
        // Only the rig's inputs get a folder; the reference works from its own field, so the two
        // runs never touch each other's files.
        in.folder = rig.folder();
        const QString error = rig.runCatching(index, in);
        const QString referenceError = reference.run(index, g.in, g.filter);

        QCOMPARE(Contents(rig.folder()), Contents(reference.folder));
        // Messages quote bare names without paths, so they can be compared across the two folders,
        // order included.
        QCOMPARE(rig.desktop.shellMessages, reference.messages);
        QCOMPARE(error, referenceError);
        // Only the check fills these two fields of the reference; for other operations they stay
        // empty and say nothing about the rig.
        if (index == opCheck) {
            QCOMPARE(rig.view.newTexts, reference.shown);
            QCOMPARE(rig.list.mask(), reference.checkMask);
        }
    }
};

QTEST_GUILESS_MAIN(RenamingMatchesRereadingTest)
#include "test_renaming_matches_rereading.moc"
