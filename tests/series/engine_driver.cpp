// SPDX-License-Identifier: GPL-3.0-or-later
// One step of the program on a folder, without a window, as a process of its own that a test
// can kill at any system call: a run of an operation, a deletion into the trash, an undo or a
// redo, or the start-up repair answered one way. The journals and the trash are those of the
// environment's HOME and XDG folders.
//
//   engine_driver run <rename|reserve|order|thumbs|thumbs-narrow> <folder>
//   engine_driver delete <thumbs|group> <folder>
//   engine_driver undo|redo <folder>
//   engine_driver repair <finish|undo>
//
// With TOLVEK_DRIVER_DISK set, the folder's disk answers as one that keys its files by size
// and time: "links" has hard links but no no-replace rename (as NTFS and pass-through FUSE
// mounts), "claims" has neither (as exFAT and FAT through FUSE).
#include <errno.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/desktop.h"
#include "platform/errors.h"
#include "platform/file_key.h"
#include "platform/file_list.h"
#include "platform/folder_calls.h"
#include "scripted_desktop.h"
#include "series/run_journal.h"
#include "series/run_repair.h"
#include "series/series_engine.h"

namespace {

class KeyedBySizeDisk : public FolderCalls {
  public:
    explicit KeyedBySizeDisk(bool links) : links_(links) {}
    int renameNoReplace(int, const char*, const char*) override { return EINVAL; }
    int link(int fd, const char* from, const char* to) override {
        return links_ ? FolderCalls::link(fd, from, to) : EPERM;
    }

  private:
    bool links_;
};

RunInputs InputsOf(const QString& what, const QString& folder) {
    RunInputs in;
    in.folder = folder;
    in.prefix = QStringLiteral("IMG_");
    in.referenceName = QStringLiteral("IMG_003.jpg");
    in.newPrefix = QStringLiteral("Trip_");
    in.reserveCount = QStringLiteral("2");
    in.thumbnails.widthLimit = QStringLiteral("24");
    in.deleteToTrash = true;
    if (what.startsWith(u"thumbs")) in.prefix = QStringLiteral("A_");
    if (what == u"thumbs-narrow") in.thumbnails.widthLimit = QStringLiteral("16");
    return in;
}

int OperationOf(const QString& what) {
    if (what == u"rename") return opRename;
    if (what == u"reserve") return opReserve;
    if (what == u"order") return opOrder;
    if (what.startsWith(u"thumbs")) return opThumbs;
    return -1;
}

int Run(const QString& what, const QString& folder) {
    ProgramState state;
    state.dialogFilter = QStringLiteral("*.*");
    FileList list;
    list.setFolder(folder);
    ScriptedDesktop desktop;
    SeriesEngine engine(state, list, desktop);
    engine.setJournalFolder(DefaultJournalFolder());
    QuietView view;
    const int operation = OperationOf(what);
    if (operation < 0) return 2;
    engine.run(operation, InputsOf(what, folder), view);
    for (const QString& message : desktop.shellMessages)
        std::fprintf(stderr, "%s\n", qPrintable(message));
    return 0;
}

int Delete(const QString& what, const QString& folder) {
    ProgramState state;
    state.dialogFilter = QStringLiteral("*.*");
    FileList list;
    list.setFolder(folder);
    ScriptedDesktop desktop;
    desktop.confirmAnswers = {true};
    SeriesEngine engine(state, list, desktop);
    engine.setJournalFolder(DefaultJournalFolder());
    QuietView view;
    const int operation = what == u"thumbs" ? opDelThumbs : opDelGroup;
    RunInputs in = InputsOf(QStringLiteral("thumbs"), folder);
    if (operation == opDelGroup) in.prefix = QStringLiteral("IMG_");
    engine.run(operation, in, view);
    engine.deleteListed(operation, in, view);
    return 0;
}

int TakeBack(bool redo, const QString& folder) {
    const QString journals = DefaultJournalFolder();
    const std::optional<JournalRecord> last =
        redo ? NextToRedo(journals, folder) : NextToUndo(journals, folder);
    if (!last) return 4;
    return UndoRun(journals, *last).refused ? 5 : 0;
}

// Every question of one start answered the same way, as the window asks them one by one. An
// undo that a repair began is carried on whatever the answer: it is the way back the user chose.
int Repair(const QString& answer) {
    const QString journals = DefaultJournalFolder();
    SettleCutShortDeletions(journals);
    for (const JournalRecord& run : UnfinishedRuns(journals)) {
        const bool carryOn = run.params.contains(QStringLiteral("repair"));
        const RepairOutcome outcome = answer == u"finish" || carryOn
                                          ? FinishRun(journals, run)
                                          : UndoUnfinishedRun(journals, run);
        for (const QString& message : outcome.messages)
            std::fprintf(stderr, "%s\n", qPrintable(message));
        if (outcome.refused) return 5;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::alarm(120);  // a step that hangs ends the trial instead of the suite
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString disk = qEnvironmentVariable("TOLVEK_DRIVER_DISK");
    KeyedBySizeDisk bySize(disk == u"links");
    std::optional<ScopedFolderCalls> calls;
    if (!disk.isEmpty()) {
        KeyAllDisksBySize(true);
        calls.emplace(bySize);
    }
    try {
        if (args.size() == 4 && args[1] == u"run") return Run(args[2], args[3]);
        if (args.size() == 4 && args[1] == u"delete") return Delete(args[2], args[3]);
        if (args.size() == 3 && (args[1] == u"undo" || args[1] == u"redo"))
            return TakeBack(args[1] == u"redo", args[2]);
        if (args.size() == 3 && args[1] == u"repair") return Repair(args[2]);
    } catch (const AppError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 3;
    }
    std::fprintf(stderr, "usage: see the head of engine_driver.cpp\n");
    return 2;
}
