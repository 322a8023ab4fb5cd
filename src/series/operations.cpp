// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/operations.h"

#include <QCoreApplication>
#include <array>

namespace {

// Describes the operations of the menu as rows of one constant table and looks them up by selector
// index or by journal name. A row joins an operation's title, kind of work and listing with
// functions that read the run's inputs: the names it uses, its plan and, for deletions, the list
// mask and the deletion pattern. Lookups return pointers into the table, or nullptr when no row
// fits.
QStringList NoNames(const RunInputs&) { return {}; }
QStringList Prefix(const RunInputs& in) { return {in.prefix}; }
QStringList PrefixAndNewPrefix(const RunInputs& in) { return {in.prefix, in.newPrefix}; }
QStringList PrefixAndLabel(const RunInputs& in) { return {in.prefix, in.thumbnails.suffix}; }

QString ThumbnailsMask(const RunInputs& in) {
    return in.prefix + u'*' + in.thumbnails.suffix + in.thumbnails.pictureExtension;
}
// Wider than the list mask, as any ending may follow the label: prefix "IMG_" and suffix "_s" give
// "IMG_*_s*".
QString ThumbnailsPattern(const RunInputs& in) {
    return in.prefix + u'*' + in.thumbnails.suffix + u'*';
}
QString GroupPattern(const RunInputs& in) { return in.prefix + QStringLiteral("*.*"); }

using W = OperationWork;
using L = RunListing;

constexpr std::array<MenuOperation, OperationCount> Table = {{
    {opCheck, QT_TRANSLATE_NOOP("Operations", "проверить последовательность"), nullptr, W::check,
     L::series, NoNames},
    {opRename, QT_TRANSLATE_NOOP("Operations", "переименовать файлы"), "rename", W::renames,
     L::series, PrefixAndNewPrefix, PlanRename},
    {opReserve, QT_TRANSLATE_NOOP("Operations", "резервировать номера файлов"), "reserve",
     W::renames, L::series, Prefix, PlanReserve},
    {opOrder, QT_TRANSLATE_NOOP("Operations", "упорядочить"), "order", W::renames, L::series,
     Prefix, PlanOrder},
    {opThumbs, QT_TRANSLATE_NOOP("Operations", "создать миниатюры"), "thumbs", W::renumbering,
     L::pictures, Prefix},
    {opDelThumbs, QT_TRANSLATE_NOOP("Operations", "удалить миниатюры"), nullptr, W::listing,
     L::pictures, PrefixAndLabel, nullptr, ThumbnailsMask, ThumbnailsPattern},
    {opDelGroup, QT_TRANSLATE_NOOP("Operations", "удалить группу файлов"), nullptr, W::listing,
     L::pictures, Prefix, nullptr, GroupPattern, GroupPattern},
}};

// The selector's index is the row's place.
constexpr bool InSelectorOrder() {
    for (std::size_t i = 0; i < Table.size(); ++i)
        if (Table[i].id != static_cast<int>(i)) return false;
    return true;
}
// OperationAt indexes by position without looking at the id, so a row out of place must stop the
// build.
static_assert(InSelectorOrder());

}  // namespace

QString MenuOperation::menuTitle() const {
    // The table only marks titles for extraction; the context here must stay the same "Operations"
    // for the lookup to succeed.
    return QCoreApplication::translate("Operations", title);
}

std::span<const MenuOperation> Operations() { return Table; }

const MenuOperation* OperationAt(int index) {
    if (index < 0 || index >= static_cast<int>(Table.size())) return nullptr;
    return &Table[static_cast<std::size_t>(index)];
}

const MenuOperation* OperationNamed(QStringView journalName) {
    // Rows with a null journal name are skipped, otherwise an empty name would match the first of
    // them.
    for (const MenuOperation& op : Table)
        if (op.journalName && journalName == QLatin1String(op.journalName)) return &op;
    return nullptr;
}
