// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store against real files: defaults, the written layout, reading odd values,
// keeping foreign lines, a failed quality conversion, and the fall-back to the configuration
// folder when the program's folder cannot be written.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/errors.h"
#include "window/settings_file.h"

Q_DECLARE_METATYPE(SettingsValues)

namespace {

// One line per key, so that a mismatch shows which key differs.
QString describe(const SettingsValues& v) {
    // The flags appear as 1 or 0, and the texts stand in brackets so that an empty one or a stray
    // blank can be seen. The four texts go in with a single arg call, which keeps a percent sign
    // inside one of them from being taken for a later placeholder. The ticks of the safety net and
    // the last folder are not part of the line, so tests that care about them compare them
    // separately.
    return QStringLiteral(
               "CB_icon=%1 CB_max_W=%2 CB_max_H=%3 vol_W=[%4] vol_H=[%5] metka=[%6] "
               "Quality=[%7]")
        .arg(int(v.thumbnails))
        .arg(int(v.limitWidth))
        .arg(int(v.limitHeight))
        .arg(v.widthLimit, v.heightLimit, v.suffix, v.quality);
}

// Replaces the whole content, byte for byte, so the line ends are those the caller wrote. The file
// is closed when the function returns and can be read at once. A failed open marks the test as
// failed but leaves just this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

QStringList fileLines(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives one telling line instead of an empty list, so a failed
    // comparison names the path.
    if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("<cannot open %1>").arg(path)};
    // Both kinds of line end are accepted, and empty lines are dropped at the end alone:
    // "a\r\n\r\nb\n" gives "a", "" and "b".
    QStringList lines =
        QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")));
    while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

// All seven values differ from the defaults, so a key that was not written or not read shows up.
// They are also awkward ones: an empty width, a height that is no number, a suffix with Cyrillic
// letters and an equals sign, and a negative quality.
SettingsValues oddValues() {
    SettingsValues v;
    v.thumbnails = false;
    v.limitWidth = false;
    v.limitHeight = true;
    v.widthLimit = QString();
    v.heightLimit = QStringLiteral("abc");
    v.suffix = QStringLiteral("_мини=1");
    v.quality = QStringLiteral("-7");
    return v;
}

// A program folder and a configuration folder, each fresh.
struct Folders {
    // Declared first, so it exists before the paths are built from it; its destructor removes
    // everything beneath it at the end of the test.
    QTemporaryDir root;
    QString exeDir;
    QString configDir;

    // Both folders exist afterwards and hold no settings file. The program's folder ends in a
    // slash and the configuration folder does not, which is why the two file helpers below join
    // their paths differently.
    Folders() {
        exeDir = root.path() + QStringLiteral("/prog/");
        configDir = root.path() + QStringLiteral("/config");
        QDir().mkpath(exeDir);
        QDir().mkpath(configDir);
    }
    QString besideFile() const { return exeDir + QString::fromLatin1(SettingsFileName); }
    QString configFile() const { return configDir + u'/' + QString::fromLatin1(SettingsFileName); }
    // A program folder that nobody, root included, can write: a path through a regular file.
    QString blockedDir(const QString& name) const {
        // The name becomes a regular file, so the returned path with its slash can be neither
        // opened nor created as a folder. Taking away permissions would not be enough, because
        // they do not stop root.
        const QString file = root.path() + u'/' + name;
        writeFile(file, "not a folder");
        return file + u'/';
    }
};

}  // namespace

// Every test has Folders of its own. A new SettingsStore on the same paths plays a restart of the
// program, so values compared through one have really been on disk.
class TestSettingsFile : public QObject {
    Q_OBJECT

  private slots:
    void firstStartGivesDefaults() {
        Folders f;
        SettingsStore store(f.exeDir, f.configDir);
        // With no file anywhere the program's folder is the one named, since that is where a first
        // save will go.
        QCOMPARE(store.readPath(), f.besideFile());
        const SettingsValues v = store.load();
        QCOMPARE(describe(v), QStringLiteral("CB_icon=1 CB_max_W=1 CB_max_H=0 vol_W=[192] "
                                             "vol_H=[] metka=[_sm] Quality=[75]"));
    }

    void fileTooLargeGivesDefaultsAndOneMessage() {
        Folders f;
        // The content would be valid and differs from the defaults, so a store that read even the
        // beginning of the large file would be caught.
        writeFile(f.besideFile(), "[Setup]\r\nvol_W=5\r\nQuality=10\r\n");
        // 1536 times 2^20 bytes is 1.5 GiB, far beyond the limit of 1 MB. Resizing extends the
        // file without the test having to write that much data.
        QVERIFY(QFile::resize(f.besideFile(), qint64{1536} << 20));
        QString refusal;
        // The message comes back through the optional pointer; loads elsewhere in these tests
        // leave it out.
        const SettingsValues v = SettingsStore(f.exeDir, f.configDir).load(&refusal);
        QCOMPARE(describe(v), describe(SettingsValues{}));
        QCOMPARE(refusal, QStringLiteral("Файл настроек \"%1\" больше 1 МБ и не прочитан: "
                                         "действуют настройки по умолчанию, при выходе он "
                                         "будет записан заново")
                              .arg(f.besideFile()));
        // Closing writes it anew with the defaults alone.
        SettingsStore(f.exeDir, f.configDir).save(v);
        // Nothing of the refused file survives: vol_W is 192 again, not 5, and Quality is 75, not
        // 10.
        QCOMPARE(fileLines(f.besideFile()),
                 (QStringList{"[Setup]", "CB_icon=1", "CB_max_W=1", "CB_max_H=0", "vol_W=192",
                              "vol_H=", "metka=_sm", "Quality=75", "DeleteToTrash=1", "ShowPlan=0",
                              "LastFolder="}));
        // A file of normal size says nothing.
        refusal.clear();
        // The text was cleared above, so anything in it now would come from this load.
        QCOMPARE(SettingsStore(f.exeDir, f.configDir).load(&refusal).widthLimit,
                 QStringLiteral("192"));
        QVERIFY(refusal.isEmpty());
    }

    // The seven keys first, in their order; the two ticks of the safety net and the dialog's
    // last folder after them.
    void saveFromDefaultsWritesTheSevenKeysInOrder() {
        Folders f;
        SettingsStore store(f.exeDir, f.configDir);
        store.save(SettingsValues{});
        const QStringList expected = {"[Setup]",         "CB_icon=1",  "CB_max_W=1", "CB_max_H=0",
                                      "vol_W=192",       "vol_H=",     "metka=_sm",  "Quality=75",
                                      "DeleteToTrash=1", "ShowPlan=0", "LastFolder="};
        QCOMPARE(fileLines(f.besideFile()), expected);
        // The configuration folder is a fall-back: while the program's folder can be written, no
        // second file appears there.
        QVERIFY(!QFile::exists(f.configFile()));
    }

    void roundTripOfOddValues() {
        Folders f;
        SettingsStore(f.exeDir, f.configDir).save(oddValues());
        QCOMPARE(describe(SettingsStore(f.exeDir, f.configDir).load()), describe(oddValues()));

        // The quality is stored as the integer, so any integer syntax comes back as decimal.
        SettingsValues hex;
        // A leading blank and the 0x form are both accepted as an integer; 0x50 is 5 times 16, so
        // 80 is written and read back.
        hex.quality = QStringLiteral(" 0x50");
        SettingsStore(f.exeDir, f.configDir).save(hex);
        QVERIFY(fileLines(f.besideFile()).contains(QStringLiteral("Quality=80")));
        QCOMPARE(SettingsStore(f.exeDir, f.configDir).load().quality, QStringLiteral("80"));
    }

    // Each row is a file and the description expected after loading it. A value that cannot be
    // read falls back to the default of its own key and does not disturb the others.
    void reading_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        const QString defaults = describe(SettingsValues{});
        // Starts from the defaults and changes one field, so a row states just what its file
        // should alter.
        const auto with = [](auto change) {
            SettingsValues v;
            change(v);
            return describe(v);
        };
        QTest::newRow("bool text is not an integer")
            << QByteArray("[Setup]\nCB_icon=yes\n") << defaults;
        QTest::newRow("bool zero") << QByteArray("[Setup]\r\nCB_icon=0\r\n")
                                   << with([](SettingsValues& v) { v.thumbnails = false; });
        // A flag is read as an integer and anything but zero switches it on, hence 2 as well as 1.
        QTest::newRow("bool any non-zero") << QByteArray("[Setup]\nCB_max_H=2\n")
                                           << with([](SettingsValues& v) { v.limitHeight = true; });
        QTest::newRow("quality hex") << QByteArray("[Setup]\nQuality=0x50\n")
                                     << with([](SettingsValues& v) { v.quality = "80"; });
        // The dollar sign is another hexadecimal prefix: 1F is 16 + 15 = 31.
        QTest::newRow("quality dollar hex") << QByteArray("[Setup]\nQuality=$1F\n")
                                            << with([](SettingsValues& v) { v.quality = "31"; });
        QTest::newRow("quality not a number") << QByteArray("[Setup]\nQuality=abc\n") << defaults;
        // The leading 80 is not salvaged: the whole text has to be an integer, otherwise the
        // default of 75 holds.
        QTest::newRow("quality trailing junk") << QByteArray("[Setup]\nQuality=80x\n") << defaults;
        // A key that is present but empty differs from one that is missing: the width becomes
        // empty, while without the line it would be 192.
        QTest::newRow("empty width stays empty")
            << QByteArray("[Setup]\nvol_W=\n")
            << with([](SettingsValues& v) { v.widthLimit = ""; });
        // The key names are right but stand under another heading, so they do not count.
        QTest::newRow("keys in another section")
            << QByteArray("[Other]\nCB_icon=0\nvol_W=5\nQuality=10\n") << defaults;
        QTest::newRow("empty file") << QByteArray() << defaults;
        // The suffix line holds two equals signs; the first one ends the key and the second
        // belongs to the value.
        QTest::newRow("all keys") << QByteArray(
                                         "[Setup]\nCB_icon=0\nCB_max_W=0\nCB_max_H=1\nvol_W=\n"
                                         "vol_H=abc\nmetka=_мини=1\nQuality=-7\n")
                                  << describe(oddValues());
    }
    void reading() {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        Folders f;
        writeFile(f.besideFile(), content);
        QCOMPARE(describe(SettingsStore(f.exeDir, f.configDir).load()), expected);
    }

    void saveKeepsOtherLinesAndSections() {
        Folders f;
        // CB_icon occurs in two sections on purpose: the 5 under [Other] must stay, while the 0
        // under [Setup] must become 1.
        writeFile(f.besideFile(),
                  "; written by hand\n[Other]\nCB_icon=5\n\n[Setup]\nextra=keep me\n"
                  "CB_icon=0\n\n[Last]\nx=y\n");
        SettingsStore(f.exeDir, f.configDir).save(SettingsValues{});
        const QStringList lines = fileLines(f.besideFile());
        for (const char* kept :
             {"; written by hand", "[Other]", "CB_icon=5", "extra=keep me", "[Last]", "x=y"})
            QVERIFY2(lines.contains(QString::fromUtf8(kept)), kept);
        // The old line is replaced, not joined by a second one, and the section heading below is
        // likewise not repeated.
        QCOMPARE(lines.count(QStringLiteral("CB_icon=1")), 1);
        QVERIFY(!lines.contains(QStringLiteral("CB_icon=0")));
        QCOMPARE(lines.count(QStringLiteral("[Setup]")), 1);
        QCOMPARE(describe(SettingsStore(f.exeDir, f.configDir).load()), describe(SettingsValues{}));
    }

    // The texts are not 32-bit integers: 4294967296 is 2^32, one more than even an unsigned 32-bit
    // number can hold. The last row sends the same failure through the fall-back folder.
    void badQualityLeavesSixKeysWritten_data() {
        QTest::addColumn<QString>("quality");
        QTest::addColumn<bool>("programFolderWritable");
        QTest::newRow("trailing junk") << "80x" << true;
        QTest::newRow("blank inside") << "7 5" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("beyond 32 bits") << "4294967296" << true;
        QTest::newRow("in the configuration folder") << "abc" << false;
    }
    void badQualityLeavesSixKeysWritten() {
        QFETCH(QString, quality);
        QFETCH(bool, programFolderWritable);
        Folders f;
        const QString exeDir = programFolderWritable ? f.exeDir : f.blockedDir("notadir");
        const QString target = programFolderWritable ? f.besideFile() : f.configFile();
        // An earlier quality is already in the file that the save will use, so it can be seen
        // whether the failed save left it alone.
        writeFile(target, "[Setup]\nQuality=60\n");

        SettingsValues values = oddValues();
        values.quality = quality;
        SettingsStore store(exeDir, f.configDir);
        try {
            // Six keys are stored although this call throws for the seventh. Reporting the bad
            // value must not cost the user the other changes.
            store.save(values);
            QFAIL("save accepted a quality that is no integer");
        } catch (const ConversionError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("''%1'' is not a valid integer value").arg(quality));
        }
        // What must be on disk after the exception: the six new values, with the quality still at
        // the 60 from before.
        SettingsValues expected = oddValues();
        expected.quality = QStringLiteral("60");
        QCOMPARE(store.readPath(), target);
        QCOMPARE(describe(store.load()), describe(expected));

        // Once the box is corrected, the next close succeeds.
        values.quality = QStringLiteral("90");
        // The same store object is used again, so the failure must not leave it in a state that
        // blocks a later save.
        store.save(values);
        QCOMPARE(store.load().quality, QStringLiteral("90"));
    }

    void unwritableProgramFolderUsesConfigurationFolder() {
        Folders f;
        const QString exeDir = f.blockedDir("notadir");
        // The configuration folder need not exist yet, nor its parents.
        const QString configDir = f.root.path() + QStringLiteral("/home/.config");
        const QString configFile = configDir + QStringLiteral("/tolvek_jpg.ini");

        // The save has to create the missing folders itself; the next line would fail otherwise.
        SettingsStore(exeDir, configDir).save(oddValues());
        QVERIFY(QFile::exists(configFile));
        QCOMPARE(fileLines(configFile).first(), QStringLiteral("[Setup]"));

        SettingsStore restarted(exeDir, configDir);
        // The choice of the file is made anew from what is on disk, not remembered from the store
        // that saved.
        QCOMPARE(restarted.readPath(), configFile);
        QCOMPARE(describe(restarted.load()), describe(oddValues()));
    }

    void readOnlyProgramFolderWithOldFileReadsSavedChanges() {
        // Root can write to the folder whatever its permissions say, so the case could not be set
        // up.
        if (::geteuid() == 0) QSKIP("folder permissions do not bind root");
        Folders f;
        writeFile(f.besideFile(), "[Setup]\nQuality=60\n");
        QFile::Permissions writable = QFile::permissions(f.exeDir);
        QVERIFY(QFile::setPermissions(f.exeDir, QFile::ReadOwner | QFile::ExeOwner));
        // Gives the folder its permissions back on every way out, including a failed comparison
        // that returns early. It is declared after the Folders object and so destroyed before it,
        // which lets the temporary directory delete the files inside.
        struct Restore {
            QString dir;
            QFile::Permissions p;
            ~Restore() { QFile::setPermissions(dir, p); }
        } restore{f.exeDir, writable};

        SettingsStore(f.exeDir, f.configDir).save(oddValues());
        // The old file beside the program is left as it was; the new values went to the
        // configuration folder.
        QCOMPARE(fileLines(f.besideFile()).last(), QStringLiteral("Quality=60"));

        SettingsStore restarted(f.exeDir, f.configDir);
        // Both files exist now. As the program's folder cannot be written, the configuration file
        // is preferred; reading the old one would seem to lose the saved changes at every start.
        QCOMPARE(restarted.readPath(), f.configFile());
        QCOMPARE(describe(restarted.load()), describe(oddValues()));
    }

    // Which file is read while the program's folder can be written: the one beside the program
    // wins whenever it exists, the configuration file is used when it is alone, and with neither
    // the place beside the program is named.
    void readPath_data() {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("config");
        QTest::addColumn<bool>("expectBeside");
        QTest::newRow("neither") << false << false << true;
        QTest::newRow("beside only") << true << false << true;
        QTest::newRow("config only") << false << true << false;
        QTest::newRow("both, program folder writable") << true << true << true;
    }
    void readPath() {
        QFETCH(bool, beside);
        QFETCH(bool, config);
        QFETCH(bool, expectBeside);
        Folders f;
        if (beside) writeFile(f.besideFile(), "[Setup]\nmetka=beside\n");
        if (config) writeFile(f.configFile(), "[Setup]\nmetka=config\n");
        SettingsStore store(f.exeDir, f.configDir);
        QCOMPARE(store.readPath(), expectBeside ? f.besideFile() : f.configFile());

        // A save from a writable program folder always goes beside the program.
        store.save(SettingsValues{});
        // Neither planted suffix is left, so the load reads the file just saved.
        QCOMPARE(store.load().suffix, QStringLiteral("_sm"));
        // In the row with a configuration file alone, the save has created a file beside the
        // program, and the same store object now names that one.
        if (config && !beside) QCOMPARE(store.readPath(), f.besideFile());
    }

    void bothFoldersUnwritableRaisesFileError() {
        Folders f;
        const QString exeDir = f.blockedDir("notadir");
        // This folder too would have to be created below a regular file, so both attempts to save
        // must fail.
        const QString configDir = f.blockedDir("alsonotadir") + QStringLiteral("config");
        try {
            SettingsStore(exeDir, configDir).save(SettingsValues{});
            QFAIL("save reported success with no folder to write to");
        } catch (const FileError& e) {
            // The error names the configuration file, the last place tried.
            QCOMPARE(e.message(),
                     QStringLiteral("Unable to write to %1/tolvek_jpg.ini").arg(configDir));
        }
    }

    void defaultConfigDir_data() {
        QTest::addColumn<QByteArray>("xdg");
        QTest::addColumn<bool>("useXdg");
        QTest::newRow("absolute") << QByteArray("/somewhere/cfg") << true;
        QTest::newRow("relative is ignored") << QByteArray("cfg") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        // A null QByteArray marks the variable as not set, in contrast to the empty one in the row
        // above; the test tells them apart with isNull().
        QTest::newRow("unset") << QByteArray() << false;
    }
    void defaultConfigDir() {
        QFETCH(QByteArray, xdg);
        QFETCH(bool, useXdg);
        // Whether the variable existed is kept apart from its value, since qgetenv alone does not
        // make clear whether an empty result was set or missing.
        const bool had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
        if (xdg.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdg);
        // The result is kept and compared after the environment is put back: a failed QCOMPARE
        // returns at once and would leave the changed variable to the tests that follow.
        const QString got = SettingsStore::defaultConfigDir();
        if (had)
            qputenv("XDG_CONFIG_HOME", old);
        else
            qunsetenv("XDG_CONFIG_HOME");
        // A relative path, an empty one and no variable at all lead to .config in the home folder;
        // the program's own folder name is added in either case.
        QCOMPARE(got,
                 (useXdg ? QString::fromUtf8(xdg) : QDir::homePath() + "/.config") + "/tolvek_jpg");
    }

    // An installed program's folder belongs to root: root's settings must not be left there
    // for every user to inherit, nor a file found there be read.
    void foreignProgramFolderIsNeitherReadNorWritten() {
        if (::geteuid() != 0) QSKIP("giving a folder to another user needs root");
        Folders f;
        const QByteArray planted = "[Setup]\nmetka=planted\nLastFolder=/root/private\n";
        writeFile(f.besideFile(), planted);
        // The folder alone changes hands, after the file was written into it. The file still
        // belongs to root, so it is the owner of the folder that must rule it out.
        QCOMPARE(::chown(QFile::encodeName(f.exeDir).constData(), 65534, 65534), 0);

        SettingsStore store(f.exeDir, f.configDir);
        // The configuration file is named although it does not exist yet, so the load that follows
        // gives defaults.
        QCOMPARE(store.readPath(), f.configFile());
        QCOMPARE(store.load().lastFolder, QString());
        SettingsValues values = oddValues();
        values.lastFolder = QStringLiteral("/root/photos");
        store.save(values);

        QFile beside(f.besideFile());
        QVERIFY(beside.open(QIODevice::ReadOnly));
        // Compared as bytes, so even a harmless rewrite of the planted file would be noticed.
        QCOMPARE(beside.readAll(), planted);
        QCOMPARE(SettingsStore(f.exeDir, f.configDir).load().lastFolder, values.lastFolder);
    }

    // Root owns /usr/bin: an installed program is still no copy of root's own.
    void installedProgramKeepsItsSettingsInTheConfigurationFolder() {
        Folders f;
        const QString exeDir = f.root.path() + QStringLiteral("/usr/bin/");
        const QString entry = f.root.path() + QStringLiteral("/usr/share/applications/");
        QVERIFY(QDir().mkpath(exeDir) && QDir().mkpath(entry));
        // The desktop entry under share/applications next to bin is what marks the program as
        // installed. The folder itself belongs to the user running the test and can be written, so
        // nothing else here would keep the settings out of it.
        writeFile(entry + QStringLiteral("org.tolvek.tolvek_jpg.desktop"), "[Desktop Entry]\n");
        writeFile(exeDir + QString::fromLatin1(SettingsFileName), "[Setup]\nmetka=planted\n");

        SettingsStore store(exeDir, f.configDir);
        // The planted suffix is not read, and the check after the save shows that its file is not
        // changed either.
        QCOMPARE(store.load().suffix, QStringLiteral("_sm"));
        store.save(oddValues());
        QCOMPARE(fileLines(exeDir + QString::fromLatin1(SettingsFileName)),
                 (QStringList{"[Setup]", "metka=planted"}));
        QCOMPARE(describe(SettingsStore(exeDir, f.configDir).load()), describe(oddValues()));
    }

    // The file an installed program kept directly in ~/.config is read until the first save
    // writes the one in the program's own folder there.
    void formerConfigurationFileIsReadUntilTheFirstSave() {
        Folders f;
        // The former file lies directly in this folder and the new one a level deeper, in
        // tolvek_jpg. That inner folder is not created here; the save has to make it.
        const QString config = f.root.path() + QStringLiteral("/home/.config/");
        const QString ownDir = config + QStringLiteral("tolvek_jpg/");
        QVERIFY(QDir().mkpath(config));
        writeFile(config + QStringLiteral("tolvek_jpg.ini"), "[Setup]\nmetka=_former\n");
        const QString exeDir = f.blockedDir("notadir");

        SettingsStore store(exeDir, ownDir);
        QCOMPARE(store.load().suffix, QStringLiteral("_former"));
        store.save(oddValues());
        // Once the file in the inner folder exists it takes over, in the same store object and
        // without a restart.
        QCOMPARE(store.readPath(), ownDir + QStringLiteral("tolvek_jpg.ini"));
        QCOMPARE(describe(store.load()), describe(oddValues()));
    }

    // A file left by someone else (root's, after a run under sudo with this HOME) gives the
    // defaults, wherever it lies.
    void anotherUsersFileIsNotRead_data() {
        QTest::addColumn<bool>("inConfigFolder");
        QTest::newRow("beside the program") << false;
        QTest::newRow("in the configuration folder") << true;
    }
    void anotherUsersFileIsNotRead() {
        QFETCH(bool, inConfigFolder);
        Folders f;
        writeFile(inConfigFolder ? f.configFile() : f.besideFile(),
                  "[Setup]\nmetka=foreign\nLastFolder=/home/other\n");
        // The file really belongs to the user running the test. Telling the store that it works
        // for the next user id makes the file look foreign, so the test needs no root rights.
        const uid_t someoneElse = ::geteuid() + 1;
        const SettingsValues v = SettingsStore(f.exeDir, f.configDir, someoneElse).load();
        QCOMPARE(v.suffix, QStringLiteral("_sm"));
        // The last folder is checked as well as the suffix, since it would show one user a path of
        // another.
        QCOMPARE(v.lastFolder, QString());
        // The user it belongs to reads it.
        if (!inConfigFolder)
            QCOMPARE(SettingsStore(f.exeDir, f.configDir).load().suffix, QStringLiteral("foreign"));
    }
};

// No widgets are used, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
