// SPDX-License-Identifier: GPL-3.0-or-later
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QtTest>
#include <ctime>

#include "child_process.h"
#include "platform/paths.h"
#include "safety_fixture.h"
#include "series/run_journal.h"
#include "series/run_plan.h"
#include "series/run_record.h"
#include "series/run_repair.h"
#include "series_fixture.h"

namespace {

// One folder with its journal folder; `withJournal` runs the engine as the window does.
struct Place {
    QTemporaryDir root;
    // Ends in a slash, because callers append file names to it directly.
    QString folder() const { return root.path() + QStringLiteral("/photos/"); }
    // Lies beside the photos, not among them, so snapshots of the folder never contain journals.
    // The constructor creates only the photos folder.
    QString journals() const { return root.path() + QStringLiteral("/state/"); }
    Place() { QDir(root.path()).mkpath(QStringLiteral("photos")); }

    void run(int operation, const RunInputs& given, bool withJournal, RunView* shown = nullptr) {
        ProgramState state;
        state.dialogFilter = QStringLiteral("*.*");
        FileList list;
        list.setFolder(folder());
        ScriptedDesktop desktop;
        SeriesEngine engine(state, list, desktop);
        if (withJournal) engine.setJournalFolder(journals());
        RunInputs in = given;
        in.folder = folder();
        QuietView quiet;
        RunView& view = shown ? *shown : quiet;
        try {
            engine.run(operation, in, view);
        } catch (const AppError&) {
        }
    }
};

// Gives CutShort the name its journal is opened with. Whatever is not one of the three listed
// operations, here opThumbs, becomes "thumbs".
QString OperationName(int operation) {
    switch (operation) {
        case opRename:
            return QStringLiteral("rename");
        case opReserve:
            return QStringLiteral("reserve");
        case opOrder:
            return QStringLiteral("order");
        default:
            return QStringLiteral("thumbs");
    }
}

enum class Repair { Finish, Undo };

// What the next start does about `run` when the user chose `repair`: a run's undo that was
// itself cut short is asked about in its place, and carried on.
RepairOutcome RepairAsChosen(const Place& place, const JournalRecord& run, Repair repair) {
    // With Repair::Undo, a first attempt killed midway can leave a record whose own operation is
    // "undo". Finishing that record leads on to the original folder, while undoing it would turn
    // back.
    const bool carryOn = run.operation == "undo" || run.operation == "redo";
    // The condition groups as (Finish or carryOn), so UndoUnfinishedRun is reached only for an
    // ordinary run that the user chose to undo.
    return repair == Repair::Finish || carryOn ? FinishRun(place.journals(), run)
                                               : UndoUnfinishedRun(place.journals(), run);
}

// Repairs whatever the journal folder shows of the run, start after start, and returns the
// folder's contents.
QMap<QString, QByteArray> Repaired(const Place& place, Repair repair) {
    std::vector<JournalRecord> unfinished = UnfinishedRuns(place.journals());
    // With Repair::Finish and nothing unfinished there is nothing to do, and the folder is
    // returned as it stands.
    if (unfinished.empty() && repair == Repair::Undo) {
        // The run came to its end before the kill: its undo is the ordinary one.
        if (const auto last = NextToUndo(place.journals(), place.folder()))
            UndoRun(place.journals(), *last);
    }
    // Four starts at most, so a record that is never closed ends in the warning below and not in
    // an endless loop.
    for (int start = 0; !unfinished.empty() && start < 4; ++start) {
        const RepairOutcome outcome = RepairAsChosen(place, unfinished.front(), repair);
        if (outcome.refused) qWarning() << outcome.messages;
        // Read again after every repair, because the next pass must act on what the journals say
        // now and not on the record just handled.
        unfinished = UnfinishedRuns(place.journals());
    }
    if (!unfinished.empty()) qWarning() << "still unfinished";
    return Snapshot(place.folder());
}

// Describes a folder so that it can be built again in any number of Places. Snapshots of different
// Places are comparable only because Fill gives each the same contents.
struct Case {
    int operation;
    QStringList files;
    int pictures;  // real pictures written first, as DSC_<n>.jpg
};

void Fill(const Place& place, const Case& c) {
    // The numbers leave gaps, so renumbering has work to do: i = 0, 1, 3 gives DSC_0003, DSC_0010,
    // DSC_0024. One dimension grows with i, so no two pictures are written in the same size and a
    // swapped pair shows in a snapshot.
    for (int i = 0; i < c.pictures; ++i)
        WritePicture(place.folder(), QStringLiteral("DSC_%1.jpg").arg(7 * i + 3, 4, 10, QChar('0')),
                     40 + i, 30);
    AddFiles(place.folder(), c.files);
}

// What the run gives when nothing stops it.
QMap<QString, QByteArray> Uninterrupted(const Case& c, const RunInputs& in) {
    // The temporary folder goes away on return; only the snapshot outlives it.
    Place place;
    Fill(place, c);
    place.run(c.operation, in, false);
    return Snapshot(place.folder());
}

// The cases, and with `onStampingDisk` a column saying whether they run on a disk keyed by
// content that stamps renamed files, with two of them there too.
void AddCases(bool onStampingDisk = false) {
    QTest::addColumn<int>("operation");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("pictures");
    if (onStampingDisk) QTest::addColumn<bool>("stamps");
    const auto row = [onStampingDisk](const char* name, int operation, const QStringList& files,
                                      int pictures, bool stamps) {
        auto& data = QTest::newRow(name) << operation << files << pictures;
        if (onStampingDisk) data << stamps;
    };
    const QStringList companions{"DSC_0003.xmp", "DSC_0010.jpg.xmp", "DSC_0024.txt", "notes.txt"};
    row("rename", opRename, GeneratedSeries(11, 30), 0, false);
    row("reserve", opReserve, GeneratedSeries(12, 30), 0, false);
    row("order", opOrder, GeneratedSeries(13, 30), 0, false);
    row("renumber with thumbnails", opThumbs, companions, 12, false);
    if (!onStampingDisk) return;
    row("rename on a disk that stamps", opRename, GeneratedSeries(11, 30), 0, true);
    row("renumber with thumbnails on a disk that stamps", opThumbs, companions, 12, true);
}

// Every file of the folder a day old, as on a card: a rename that stamps it shows.
void DayOld(const QString& folder) {
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        SetTime(folder + name, std::time(nullptr) - 86400);
}

// One set of inputs serves every Place of a test, so the folder is filled in later, by Place::run
// or CutShort, in a copy of their own.
RunInputs InputsOf(int operation) {
    RunInputs in = InputsFor(operation, QString());
    in.referenceName = QStringLiteral("IMG_020.jpg");
    return in;
}

// The test row's case, the inputs of its operation and the folder its run leaves when nothing
// stops it.
struct RowCase {
    Case c;
    RunInputs in;
    QMap<QString, QByteArray> whole;
};

RowCase FetchRowCase() {
    QFETCH(int, operation);
    QFETCH(QStringList, files);
    QFETCH(int, pictures);
    RowCase row{{operation, files, pictures}, InputsOf(operation), {}};
    row.whole = Uninterrupted(row.c, row.in);
    return row;
}

// What the run of `operation` would do in `folder`, as its plan says.
RunPlan PlanIn(const QString& folder, int operation, const RunInputs& in) {
    RunInputs here = in;
    here.folder = folder;
    ProgramState s;
    s.dialogFilter = QStringLiteral("*.*");
    FileList l;
    l.setFolder(folder);
    ScriptedDesktop desktop;
    SeriesEngine e(s, l, desktop);
    return e.plan(operation, here);
}

// How the disk of a cut run treats the time of a file it renames: it keeps it, stamps it
// with the time of the rename, or keeps times to two seconds, so that the first rename of
// files just written shows no stamp and the later ones do.
enum class Times { kept, stamped, stampedAfterTheFirst };

// The state a kill leaves in `place` after the first `stop` planned renames of the run, with
// the lines of the last `linesLost` of them not written (a kill between a rename and its line,
// or one that loses the lines still waiting to be written), and after them the thumbnails
// announced as coming.
// On a disk that stamps renamed files the run says so after the first rename that shows it,
// before that rename's line.
void CutShort(const Place& place, int operation, const RunInputs& in, int stop, int linesLost,
              Times times = Times::kept, const QStringList& coming = {}) {
    RunInputs here = in;
    here.folder = place.folder();
    const RunPlan plan = PlanIn(place.folder(), operation, in);
    // Keyed as a run keys the folder it read before its plan.
    const FolderIndex index = FolderIndex::read(place.folder(), EntryKeys::read);
    RunJournal journal(
        place.journals(), OperationName(operation), *IdentifyFolder(place.folder()),
        JournalPlan(place.folder(), plan, &index),
        operation == opThumbs ? SeriesEngine::ThumbnailParams(here) : QMap<QString, QString>{});
    bool stampSeen = false;
    int renamed = 0;
    for (int k = 0; k < stop; ++k) {
        const PlannedRename& r = plan.renames[std::size_t(k)];
        const bool made = r.refusal.isEmpty();
        const bool changed = made && r.request.source != r.request.target;
        if (made)
            QCOMPARE(::rename(NativePath(place.folder() + r.request.source).constData(),
                              NativePath(place.folder() + r.request.target).constData()),
                     0);
        const bool stamped = made && (times == Times::stamped ||
                                      (times == Times::stampedAfterTheFirst && renamed > 0));
        renamed += changed ? 1 : 0;
        if (stamped)
            StampingDisk::Stamp(AT_FDCWD,
                                NativePath(place.folder() + r.request.target).constData());
        if (k >= stop - linesLost) continue;
        if (stamped && !stampSeen && changed) {
            journal.timesStamped();
            stampSeen = true;
        }
        if (made)
            journal.done(k);
        else
            journal.refused(k);
    }
    for (const QString& name : coming) journal.write(JournalLine::making, name);
}

// Dies as a kill would once the thumbnail pass has written `after` thumbnails and said so.
class KilledAfterThumbnails : public QuietView {
  public:
    explicit KilledAfterThumbnails(int after) : after_(after) {}
    void progress(const QString& phase, int done, int, const QString&) override {
        if (phase == u"thumbnails" && done == after_) ::raise(SIGKILL);
    }

  private:
    int after_;
};

// Pictures with companions and an old thumbnail of their own, which sorts last and is wide
// enough for a thumbnail at width 16 but not at 24.
void LayPictures(const Place& place) {
    WritePicture(place.folder(), "IMG_002.jpg", 40, 30);
    WritePicture(place.folder(), "IMG_003.JPG", 44, 30);
    WritePicture(place.folder(), "IMG_005.jpg", 48, 32);
    WritePicture(place.folder(), "IMG_005_sm.jpg", 20, 14);
    AddFiles(place.folder(), {"IMG_002.xmp", "IMG_005.jpg.xmp", "notes.txt"});
}

RunInputs ThumbnailsOf(const char* width) {
    RunInputs in = InputsFor(opThumbs, QString());
    in.thumbnails.widthLimit = QString::fromLatin1(width);
    return in;
}

// A make-thumbnails run at width 16 over the thumbnails of one at width 24, killed once it
// has written `after` thumbnails; the folder as the first run left it.
QMap<QString, QByteArray> CutShortOverThumbnails(Place& place, int after) {
    LayPictures(place);
    place.run(opThumbs, ThumbnailsOf("24"), true);
    const QMap<QString, QByteArray> before = Snapshot(place.folder());
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        KilledAfterThumbnails view(after);
        place.run(opThumbs, ThumbnailsOf("16"), true, &view);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFSIGNALED(status)) qWarning("the run was not cut short");
    return before;
}

QList<QByteArray> TrashContents(const QString& home) {
    return Snapshot(home + QStringLiteral("/data/Trash/files/")).values();
}

// Drops the journal's last line that starts with `key`, as if the kill had come before it.
void DropLastLine(const QString& journal, const QByteArray& key) {
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (lines[i].startsWith(key + ' ')) {
            lines.removeAt(i);
            break;
        }
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join('\n'));
}

}  // namespace

class RecoveryTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    int scenarios_ = 0;
    // Counts only kills that left a record unfinished, not repairs that got through in time.
    int repairsCut_ = 0;

  private slots:
    void cleanupTestCase() {
        qInfo(
            "%d killed runs repaired, %d repairs killed before their end and carried on; "
            "no file lost, nothing written outside",
            scenarios_, repairsCut_);
    }

    // QtTest calls this before the first test, so the variables are in place before any engine is
    // built.
    void initTestCase() {
        qputenv("HOME", home_.path().toUtf8());
        qputenv("XDG_DATA_HOME", (home_.path() + QStringLiteral("/data")).toUtf8());
        QVERIFY(QDir().mkpath(home_.path() + QStringLiteral("/data")));
    }

    // A run killed while its thumbnails were being written, some still under their hidden
    // names as on disks that hold no file without a name (one of them announced for a number
    // no picture has any more): either repair leaves nothing of them behind.
    void aRepairLeavesNoHiddenThumbnailBehind_data() {
        QTest::addColumn<int>("repair");
        QTest::newRow("undo") << int(Repair::Undo);
        QTest::newRow("finish") << int(Repair::Finish);
    }
    void aRepairLeavesNoHiddenThumbnailBehind() {
        QFETCH(int, repair);
        const Case c{opThumbs, {}, 3};
        Place place;
        Fill(place, c);
        const QMap<QString, QByteArray> expected = repair == int(Repair::Undo)
                                                       ? Snapshot(place.folder())
                                                       : Uninterrupted(c, InputsOf(opThumbs));
        CutShort(place, opThumbs, InputsOf(opThumbs), 3, 0, Times::kept,
                 {"A_001_sm.jpg", "A_002_sm.jpg", "A_004_sm.jpg"});
        AddFiles(place.folder(), {"A_001_sm.jpg", ".A_002_sm.jpg.part", ".A_004_sm.jpg.part"});
        // The first is the run's own thumbnail: its journal knew it before it took its name.
        RunJournal(place.journals() + UnfinishedRuns(place.journals()).front().fileName)
            .write(JournalLine::writing,
                   {"A_001_sm.jpg", FileKeyOf(place.folder() + "A_001_sm.jpg")});
        QCOMPARE(Repaired(place, Repair(repair)), expected);
    }

    // The state a kill leaves after any number of renames, with the line of the last one
    // written or not: both repairs give the whole run's result or the untouched folder.
    void everyStopOfTheRenames_data() { AddCases(); }
    void everyStopOfTheRenames() {
        const auto [c, in, whole] = FetchRowCase();
        const int operation = c.operation;

        Place probe;
        Fill(probe, c);
        const auto original = Snapshot(probe.folder());
        const int planned = int(PlanIn(probe.folder(), operation, in).renames.size());
        QVERIFY(planned > 3);

        for (int stop = 0; stop <= planned; ++stop) {
            for (const bool lineWritten : {true, false}) {
                if (stop == 0 && !lineWritten) continue;
                for (const Repair repair : {Repair::Finish, Repair::Undo}) {
                    Place place;
                    Fill(place, c);
                    CutShort(place, operation, in, stop, lineWritten ? 0 : 1);
                    const auto repaired = Repaired(place, repair);
                    const QString where = QStringLiteral("stop %1, line %2, %3")
                                              .arg(stop)
                                              .arg(lineWritten)
                                              .arg(repair == Repair::Finish ? "finish" : "undo");
                    QVERIFY2(repaired == (repair == Repair::Finish ? whole : original),
                             qPrintable(where));
                }
            }
        }
    }

    // Where files are keyed by inode the lines of renames made wait to be written together,
    // and a kill loses those still waiting: after any number of renames with any number of
    // their last lines lost, both repairs still give the whole run's result or the untouched
    // folder.
    void everyStopWithItsLastLinesLost_data() { AddCases(); }
    void everyStopWithItsLastLinesLost() {
        const auto [c, in, whole] = FetchRowCase();
        const int operation = c.operation;
        Place probe;
        Fill(probe, c);
        const auto original = Snapshot(probe.folder());
        const RunPlan plan = PlanIn(probe.folder(), operation, in);
        const int planned = int(plan.renames.size());
        QVERIFY(planned > 3);
        for (int stop = 2; stop <= planned; stop += 3) {
            // Only the lines of renames made wait: one refused is written at once.
            int lost = 0;
            while (lost < stop && plan.renames[std::size_t(stop - lost - 1)].refusal.isEmpty())
                ++lost;
            for (const int linesLost : {2, lost}) {
                if (linesLost > lost) continue;
                // The question counts the renames the disk shows made, lines lost or not:
                // all those made before the stop but the no-ops the lost lines end with.
                int shown = stop - linesLost;
                for (int k = stop - linesLost; k < stop; ++k) {
                    const RenameRequest& r = plan.renames[std::size_t(k)].request;
                    if (r.source != r.target) shown = k + 1;
                }
                int counted = 0;
                for (int k = 0; k < shown; ++k)
                    counted += plan.renames[std::size_t(k)].refusal.isEmpty() ? 1 : 0;
                for (const Repair repair : {Repair::Finish, Repair::Undo}) {
                    Place place;
                    Fill(place, c);
                    CutShort(place, operation, in, stop, linesLost);
                    const std::vector<JournalRecord> runs = UnfinishedRuns(place.journals());
                    QCOMPARE(runs.size(), std::size_t(1));
                    const QString question = RecoveryQuestion(place.journals(), runs.front());
                    QVERIFY2(question.contains(QStringLiteral("сделано переименований %1 из %2")
                                                   .arg(counted)
                                                   .arg(planned)),
                             qPrintable(QStringLiteral("stop %1, lines lost %2: %3")
                                            .arg(stop)
                                            .arg(linesLost)
                                            .arg(question)));
                    QVERIFY2(
                        Repaired(place, repair) == (repair == Repair::Finish ? whole : original),
                        qPrintable(QStringLiteral("stop %1, lines lost %2, %3")
                                       .arg(stop)
                                       .arg(linesLost)
                                       .arg(repair == Repair::Finish ? "finish" : "undo")));
                }
            }
        }
    }

    // The engine itself killed at random moments of its run, then repaired both ways; on
    // our own disk, and on one keyed by content that stamps renamed files.
    void killedAtRandom_data() { AddCases(true); }
    void killedAtRandom() {
        QFETCH(int, operation);
        QFETCH(QStringList, files);
        QFETCH(int, pictures);
        QFETCH(bool, stamps);
        std::optional<KeyedBySize> keyed;
        std::optional<StampingDisk> stamping;
        if (stamps) {
            keyed.emplace();
            stamping.emplace();
        }
        const Case c{operation, files, pictures};
        const RunInputs in = InputsOf(operation);
        const auto whole = Uninterrupted(c, in);

        // How long a whole run takes here, to spread the kills over it.
        qint64 span = 0;
        {
            Place place;
            Fill(place, c);
            QElapsedTimer timer;
            timer.start();
            place.run(operation, in, true);
            span = std::max<qint64>(timer.nsecsElapsed() / 1000, 200);
        }
        QRandomGenerator random(quint32(operation) * 7919u + 1u);
        int cutShort = 0;
        for (int round = 0; round < 16; ++round) {
            const Repair repair = round % 2 ? Repair::Undo : Repair::Finish;
            Place place;
            Fill(place, c);
            if (stamps) DayOld(place.folder());
            const auto original = Snapshot(place.folder());
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                place.run(operation, in, true);
                _exit(0);
            }
            usleep(useconds_t(random.bounded(int(span * 6 / 5))));
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            // Counted only when the kill fell inside the changes the run journalled.
            const std::vector<JournalRecord> unfinished = UnfinishedRuns(place.journals());
            if (WIFSIGNALED(status) && !unfinished.empty()) ++cutShort;
            // The repairs themselves are killed too, start after start, up to three times.
            for (int cut = 0; cut < 3; ++cut) {
                const std::vector<JournalRecord> now = UnfinishedRuns(place.journals());
                const std::optional<JournalRecord> last =
                    now.empty() && repair == Repair::Undo
                        ? NextToUndo(place.journals(), place.folder())
                        : std::nullopt;
                if (now.empty() && !last) break;
                const pid_t repairing = fork();
                QVERIFY(repairing >= 0);
                if (repairing == 0) {
                    if (last)
                        UndoRun(place.journals(), *last);
                    else
                        RepairAsChosen(place, now.front(), repair);
                    _exit(0);
                }
                usleep(useconds_t(random.bounded(int(span))));
                kill(repairing, SIGKILL);
                waitpid(repairing, &status, 0);
                if (WIFSIGNALED(status) && !UnfinishedRuns(place.journals()).empty())
                    ++repairsCut_;
                else if (!WIFSIGNALED(status) || last)
                    break;
            }
            const auto repaired = Repaired(place, repair);
            QVERIFY2(repaired == (repair == Repair::Finish ? whole : original) ||
                         (repair == Repair::Finish && repaired == original &&
                          ReadJournals(place.journals()).empty()),
                     qPrintable(QStringLiteral("round %1").arg(round)));
            QVERIFY(UnfinishedRuns(place.journals()).empty());
            // Nothing beside the folder and the journals, where the run and its repairs work.
            QStringList beside =
                QDir(place.root.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            beside.removeOne("state");
            QCOMPARE(beside, QStringList{"photos"});
            ++scenarios_;
        }
        qInfo() << "runs cut short inside their changes:" << cutShort << "of 16";
    }

    // A run cut short on a disk that numbers its files afresh, every file renumbered before
    // the next start: both repairs know the files by size and time where the run left them,
    // the rename whose line the kill cut off too.
    // Keyed by size, the plan reads the content of the first two files it moves, by which
    // a repair knows the folder again, and after them only of files whose size another entry
    // of the folder shares, renamed or not; the others are known by their size and time alone.
    void thePlanReadsOnlyFilesOfASharedSize() {
        const KeyedBySize keyed;
        Place place;
        const QString f = place.folder();
        QStringList moved;
        for (int i = 0; i < 2; ++i) {
            moved << QStringLiteral("first%1.jpg").arg(i);
            WriteBytes(f + moved.back(), QByteArray(1000 + i, 'f'));
        }
        const std::pair<const char*, qsizetype> files[] = {
            {"a.jpg", 100}, {"b.jpg", 100}, {"c.jpg", 200}, {"c.txt", 200}, {"d.jpg", 300}};
        for (const auto& [name, size] : files) WriteBytes(f + name, QByteArray(size, name[0]));
        moved << "a.jpg"
              << "b.jpg"
              << "c.jpg"
              << "d.jpg";
        FolderIndex index = FolderIndex::read(f, EntryKeys::read);
        RenamePlan requests;
        for (const QString& name : moved) requests.requests.push_back({name, "x_" + name});
        const RunPlan plan = PlanOfRequests(f, index, requests);
        QStringList hashed;
        for (const JournalRename& r : JournalPlan(f, plan, &index))
            if (r.hash != 0) hashed << r.source;
        QCOMPARE(hashed, moved.mid(0, 5));
        // Without the folder's reading, every file is read.
        for (const JournalRename& r : JournalPlan(f, plan)) QVERIFY(r.hash != 0);
    }

    void aDiskThatNumbersFilesAfresh_data() { AddCases(); }
    void aDiskThatNumbersFilesAfresh() {
        const auto [c, in, whole] = FetchRowCase();
        const int operation = c.operation;
        const KeyedBySize keyed;
        for (const bool lineWritten : {true, false}) {
            for (const Repair repair : {Repair::Finish, Repair::Undo}) {
                Place place;
                Fill(place, c);
                const auto original = Snapshot(place.folder());
                CutShort(place, operation, in, 5, lineWritten ? 0 : 1);
                GiveEveryFileANewInode(place.folder());
                const auto repaired = Repaired(place, repair);
                QVERIFY2(repaired == (repair == Repair::Finish ? whole : original),
                         qPrintable(QStringLiteral("line %1, %2")
                                        .arg(lineWritten)
                                        .arg(repair == Repair::Finish ? "finish" : "undo")));
                QVERIFY(UnfinishedRuns(place.journals()).empty());
            }
        }
    }

    // A run cut short on a disk that forgets: the folder numbered anew before the next start,
    // or every renamed file stamped with the time of its rename, the kill before or after the
    // run saw that; or files just written on a disk of two-second times, whose first rename
    // cannot tell and whose second stamps, the kill before the run saw it: both repairs still
    // know the folder and its files.
    void aRunCutShortOnADiskThatForgets_data() { AddCases(); }
    void aRunCutShortOnADiskThatForgets() {
        const auto [c, in, whole] = FetchRowCase();
        const int operation = c.operation;
        const KeyedBySize keyed;
        for (const Times times : {Times::kept, Times::stamped, Times::stampedAfterTheFirst}) {
            const bool stamps = times != Times::kept;
            for (const int stop : {1, 2, 5}) {
                for (const bool lineWritten : {true, false}) {
                    for (const Repair repair : {Repair::Finish, Repair::Undo}) {
                        Place place;
                        Fill(place, c);
                        if (times != Times::stampedAfterTheFirst) DayOld(place.folder());
                        const auto original = Snapshot(place.folder());
                        std::optional<StampingDisk> stamping;
                        if (stamps) stamping.emplace();
                        CutShort(place, operation, in, stop, lineWritten ? 0 : 1, times);
                        std::optional<RenumberedFolder> renumbered;
                        if (!stamps) renumbered.emplace();
                        const auto repaired = Repaired(place, repair);
                        const char* disk = times == Times::kept      ? "numbered anew"
                                           : times == Times::stamped ? "stamped"
                                                                     : "two-second times";
                        QVERIFY2(
                            repaired == (repair == Repair::Finish ? whole : original),
                            qPrintable(QStringLiteral("%1, stop %2, line %3, %4")
                                           .arg(disk)
                                           .arg(stop)
                                           .arg(lineWritten)
                                           .arg(repair == Repair::Finish ? "finish" : "undo")));
                        QVERIFY(UnfinishedRuns(place.journals()).empty());
                    }
                }
            }
        }
    }

    // A file a plan renames twice (two files swapping names through a third), with every
    // line of the renames made lost: where the file stands now tells how far the run got.
    void aFileRenamedTwiceIsFollowedAlongItsNames_data() {
        QTest::addColumn<int>("made");
        for (int made = 0; made <= 3; ++made)
            QTest::newRow(qPrintable(QStringLiteral("%1 made").arg(made))) << made;
    }
    void aFileRenamedTwiceIsFollowedAlongItsNames() {
        QFETCH(int, made);
        for (const Repair repair : {Repair::Finish, Repair::Undo}) {
            Place place;
            AddFiles(place.folder(), {"a.jpg", "b.jpg"});
            const auto original = Snapshot(place.folder());
            const FileKey a = FileKeyOf(place.folder() + "a.jpg");
            const FileKey b = FileKeyOf(place.folder() + "b.jpg");
            const std::vector<JournalRename> plan{{a.inode, "a.jpg", "t.jpg", a.mtime},
                                                  {b.inode, "b.jpg", "a.jpg", b.mtime},
                                                  {a.inode, "t.jpg", "b.jpg", a.mtime}};
            RunJournal(place.journals(), QStringLiteral("order"), *IdentifyFolder(place.folder()),
                       plan);
            for (int k = 0; k < made; ++k)
                QCOMPARE(::rename(NativePath(place.folder() + plan[k].source).constData(),
                                  NativePath(place.folder() + plan[k].target).constData()),
                         0);
            const QMap<QString, QByteArray> swapped{{"a.jpg", "b.jpg"}, {"b.jpg", "a.jpg"}};
            QCOMPARE(Repaired(place, repair), repair == Repair::Finish ? swapped : original);
        }
    }

    void aRunLeftAsItIsIsNotAskedAgain() {
        Place place;
        AddFiles(place.folder(), {"IMG_001.jpg", "IMG_002.jpg"});
        {
            RunJournal journal(place.journals(), QStringLiteral("rename"),
                               *IdentifyFolder(place.folder()),
                               {{FileKeyOf(place.folder() + "IMG_001.jpg").inode, "IMG_001.jpg",
                                 "Trip_001.jpg", FileKeyOf(place.folder() + "IMG_001.jpg").mtime}});
        }
        const std::vector<JournalRecord> runs = UnfinishedRuns(place.journals());
        QCOMPARE(runs.size(), std::size_t(1));
        QVERIFY(RecoveryQuestion(place.journals(), runs.front()).contains("«переименовать файлы»"));
        QVERIFY(RecoveryQuestion(place.journals(), runs.front()).contains("0 из 1"));
        LeaveRun(place.journals(), runs.front());
        QVERIFY(UnfinishedRuns(place.journals()).empty());
        QCOMPARE(Snapshot(place.folder()).keys(), (QStringList{"IMG_001.jpg", "IMG_002.jpg"}));
    }

    void aRunStillGoingOnIsNotCutShort() {
        Place place;
        AddFiles(place.folder(), {"IMG_001.jpg"});
        // Held by pointer so that the test decides when the journal goes away. An empty plan is
        // enough, as only the open or dropped state matters.
        auto running = std::make_unique<RunJournal>(place.journals(), QStringLiteral("rename"),
                                                    *IdentifyFolder(place.folder()),
                                                    std::vector<JournalRename>{});
        QVERIFY(UnfinishedRuns(place.journals()).empty());
        running.reset();  // the program ends without closing its run
        QCOMPARE(UnfinishedRuns(place.journals()).size(), std::size_t(1));
    }

    // «Завершить» after a kill while older thumbnails were being replaced makes every thumbnail
    // the whole run makes: the older files it moved to the trash were among the pictures it
    // counted, and a count made again after the kill comes out short.
    void finishingOverOldThumbnailsMakesThemAll() {
        Place whole;
        LayPictures(whole);
        whole.run(opThumbs, ThumbnailsOf("24"), true);
        whole.run(opThumbs, ThumbnailsOf("16"), true);
        for (const int after : {1, 3}) {
            Place place;
            CutShortOverThumbnails(place, after);
            std::vector<JournalRecord> runs = UnfinishedRuns(place.journals());
            QCOMPARE(runs.size(), std::size_t(1));
            const std::optional<JournalRecord> cut =
                ReadJournal(place.journals() + runs.front().fileName);
            QVERIFY(cut && !cut->displaced.empty());
            // Cut between the older file's move to the trash and the new one taking its name.
            const QString last = cut->displaced.back().name;
            if (Names(cut->writing, last)) {
                QVERIFY(QFile::remove(place.folder() + last));
                DropLastLine(place.journals() + runs.front().fileName, "writing " + last.toUtf8());
            }
            runs = UnfinishedRuns(place.journals());
            const RepairOutcome outcome = FinishRun(place.journals(), runs.front());
            QCOMPARE(outcome.messages, QStringList());
            QCOMPARE(Snapshot(place.folder()), Snapshot(whole.folder()));
        }
    }

    // «Отменить сделанное» after a kill that fell between a replacement thumbnail taking its
    // name and its journal line: the thumbnail is the run's own and goes, the older file comes
    // back from the trash, and nothing is said about a name being taken. Taken back in turn,
    // the undo gives the run's thumbnail back as the kill left it.
    void undoingAReplacementWhoseLineWasCutOff() {
        for (const bool redo : {false, true}) {
            Place place;
            const QMap<QString, QByteArray> before = CutShortOverThumbnails(place, 1);
            const QMap<QString, QByteArray> cut = Snapshot(place.folder());
            std::vector<JournalRecord> runs = UnfinishedRuns(place.journals());
            QCOMPARE(runs.size(), std::size_t(1));
            // The older file went to the trash and the new one took its name, both said in the
            // journal before they were done, but not the line that says it was done.
            const std::optional<JournalRecord> whole =
                ReadJournal(place.journals() + runs.front().fileName);
            QVERIFY(whole && !whole->displaced.empty());
            const QString name = whole->displaced.front().name;
            QVERIFY(Names(whole->writing, name));
            QVERIFY(!Names(whole->replaced, name));
            QVERIFY(cut.value(name) != before.value(name));
            RepairOutcome outcome = UndoUnfinishedRun(place.journals(), runs.front());
            QCOMPARE(outcome.messages, QStringList());
            QCOMPARE(Snapshot(place.folder()), before);
            if (!redo) continue;
            const std::optional<JournalRecord> undo = NextToRedo(place.journals(), place.folder());
            QVERIFY(undo);
            outcome = UndoRun(place.journals(), *undo);
            QCOMPARE(outcome.messages, QStringList());
            QCOMPARE(Snapshot(place.folder()), cut);
        }
    }

    // A file the user puts at a name the cut-short run had announced but not yet written is
    // the user's: «Отменить сделанное» leaves it where it is.
    void undoingLeavesAUserFileAtAnAnnouncedName() {
        Place place;
        LayPictures(place);
        const QMap<QString, QByteArray> before = Snapshot(place.folder());
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            KilledAfterThumbnails view(1);
            place.run(opThumbs, ThumbnailsOf("24"), true, &view);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        QVERIFY(WIFSIGNALED(status));
        const std::vector<JournalRecord> runs = UnfinishedRuns(place.journals());
        QCOMPARE(runs.size(), std::size_t(1));
        QVERIFY(
            ReadJournal(place.journals() + runs.front().fileName)->coming.contains("A_003_sm.jpg"));
        QVERIFY(!QFile::exists(place.folder() + "A_003_sm.jpg"));
        WriteBytes(place.folder() + "A_003_sm.jpg", "the user's own");
        UndoUnfinishedRun(place.journals(), runs.front());
        QMap<QString, QByteArray> expected = before;
        expected.insert("A_003_sm.jpg", "the user's own");
        QCOMPARE(Snapshot(place.folder()), expected);
        QVERIFY(!TrashContents(home_.path()).contains("the user's own"));
    }

    // A quality text that is no number stops make-thumbnails before it changes anything: no
    // picture renamed, no older thumbnail sent to the trash.
    void aBadQualityChangesNothing() {
        Place place;
        LayPictures(place);
        place.run(opThumbs, ThumbnailsOf("24"), true);
        const QMap<QString, QByteArray> before = Snapshot(place.folder());
        const QList<QByteArray> trash = TrashContents(home_.path());
        RunInputs in = ThumbnailsOf("16");
        in.thumbnails.quality = QStringLiteral("7 5");
        place.run(opThumbs, in, true);
        QCOMPARE(Snapshot(place.folder()), before);
        QCOMPARE(TrashContents(home_.path()), trash);
    }

    // The start-up asks about runs cut short from the head and the end of their journals: its
    // memory does not grow with them, and the question counts what the journal says.
    void theStartUpReadsNoJournalWhole() {
        Place place;
        AddFiles(place.folder(), {"IMG_001.jpg"});
        constexpr int Planned = 400000;  // a journal of some 25 MiB
        for (int copy = 0; copy < 2; ++copy) {
            std::vector<JournalRename> plan;
            for (int i = 0; i < Planned; ++i)
                plan.push_back({std::uint64_t(1000 + i), QStringLiteral("IMG_%1.jpg").arg(i, 7),
                                QStringLiteral("Trip_%1.jpg").arg(i, 7), 1766382000123456789});
            RunJournal journal(place.journals(), QStringLiteral("rename"),
                               *IdentifyFolder(place.folder()), plan);
            journal.done(0);
            journal.refused(1);
        }
        const child::Outcome outcome = child::Run([&] {
            const std::vector<JournalRecord> runs = UnfinishedRuns(place.journals());
            if (runs.size() != 2) return 1;
            return RecoveryQuestion(place.journals(), runs.front())
                           .contains(QStringLiteral("сделано переименований 1 из %1").arg(Planned))
                       ? 0
                       : 2;
        });
        QCOMPARE(outcome.code, 0);
        if (child::PeaksMeasured)
            QVERIFY2(outcome.peakKiB < 16 * 1024, qPrintable(QString::number(outcome.peakKiB)));
    }

    // A finish whose planned files are all gone has a message for each; the report gets the
    // first of them and the count of the rest, not a list as long as the plan.
    void theMessagesOfALongFinishAreBounded() {
        Place place;
        AddFiles(place.folder(), {"IMG_001.jpg"});
        std::vector<JournalRename> plan;
        for (int i = 0; i < 2000; ++i)
            plan.push_back({std::uint64_t(1000 + i), QStringLiteral("IMG_%1.jpg").arg(i, 4),
                            QStringLiteral("Trip_%1.jpg").arg(i, 4), 5});
        {
            RunJournal journal(place.journals(), QStringLiteral("rename"),
                               *IdentifyFolder(place.folder()), plan);
        }
        const RepairOutcome outcome =
            FinishRun(place.journals(), UnfinishedRuns(place.journals()).front());
        QCOMPARE(outcome.messages.size(), ToldMessages::Listed);
        QCOMPARE(outcome.messages.told(), 2000);
        QVERIFY(outcome.messages.front().contains(QStringLiteral("IMG_   0.jpg")));
    }

    // A file put under a name the run would have moved is not the run's to move.
    void aFinishLeavesAFileThatChangedSince() {
        Place place;
        AddFiles(place.folder(), {"IMG_001.jpg", "IMG_002.jpg"});
        RunInputs in = InputsOf(opRename);
        in.folder = place.folder();
        ProgramState s;
        s.dialogFilter = QStringLiteral("*.*");
        FileList l;
        l.setFolder(place.folder());
        ScriptedDesktop desktop;
        SeriesEngine e(s, l, desktop);
        const RunPlan plan = e.plan(opRename, in);
        {
            // Destroyed at once, so the whole plan is on record and none of it is carried out.
            RunJournal journal(place.journals(), QStringLiteral("rename"),
                               *IdentifyFolder(place.folder()), JournalPlan(place.folder(), plan));
        }
        QVERIFY(QFile::remove(place.folder() + "IMG_002.jpg"));
        // Same name, but other contents than the file the journal describes.
        WriteBytes(place.folder() + "IMG_002.jpg", "a new picture");
        const RepairOutcome outcome =
            FinishRun(place.journals(), UnfinishedRuns(place.journals()).front());
        // IMG_001.jpg becomes Trip_001.jpg; the replaced IMG_002.jpg stays where it is and
        // accounts for the one message.
        QCOMPARE(outcome.renamed, 1);
        QCOMPARE(outcome.messages.size(), 1);
        QCOMPARE(Snapshot(place.folder()).keys(), (QStringList{"IMG_002.jpg", "Trip_001.jpg"}));
    }
};

QTEST_GUILESS_MAIN(RecoveryTest)
#include "test_recovery.moc"
