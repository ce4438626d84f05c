/*
 * A QTreeWidget shown as a report list whose rows can be gathered under bold group titles that
 * span the row. SetColumns sets each column's caption, alignment and width, where a width of 0
 * hides the column, and it should run before SetGroupView, which reads those columns. Each row
 * keeps an opaque record pointer in column 0. Group items are marked by a second role, which
 * IsGroup, Rows and SelectedRow use to tell them from rows. Header clicks and selection changes
 * are passed on through the ColumnClick and SelectItem signals.
 */
#include "app/widgets/grouped_list_view.h"

#include <QHeaderView>
#include <QStyle>

namespace kwui {

namespace {
// Both roles live in column 0. IsGroup treats any item whose kGroupRole value is valid as a group,
// whatever its id.
constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kGroupRole = Qt::UserRole + 2;
}  // namespace

GroupedListView::GroupedListView(QWidget* parent) : QTreeWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setRootIsDecorated(false);
  setItemsExpandable(true);
  setExpandsOnDoubleClick(true);
  header()->setSectionsClickable(true);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  header()->setHighlightSections(false);
  header()->setMinimumSectionSize(0);
  setIndentation(14);
  // Grid lines between the cells, as the report view draws them.
  setStyleSheet(QStringLiteral(
      "QTreeView::item { border-right: 1px solid #e4e4e4; border-bottom: 1px solid #e4e4e4; }"
      "QTreeView::item:selected { background: #cce4f7; color: black; }"));
  connect(header(), &QHeaderView::sectionClicked, this, &GroupedListView::ColumnClick);
  // Group titles cannot be selected, so SelectItem carries the selected row, or null and false
  // when nothing is selected.
  connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
    QTreeWidgetItem* row = SelectedRow();
    emit SelectItem(row, row != nullptr);
  });
}

void GroupedListView::SetColumns(const QList<Column>& columns) {
  columns_ = columns;
  setColumnCount(static_cast<int>(columns.size()));
  QTreeWidgetItem* head = headerItem();
  for (int c = 0; c < columns.size(); ++c) {
    head->setText(c, columns[c].caption);
    head->setTextAlignment(c, columns[c].alignment | Qt::AlignVCenter);
    // A width of 0 hides the column. SetGroupView later reads that 0 on column 0 to show the
    // column only while groups are displayed.
    if (columns[c].width == 0) {
      setColumnHidden(c, true);
    } else {
      setColumnWidth(c, columns[c].width);
    }
  }
}

int GroupedListView::ColumnTag(int column) const {
  // Returns -1 for any index outside the configured columns.
  if (column < 0 || column >= columns_.size()) return -1;
  return columns_[column].tag;
}

void GroupedListView::SetColumnImage(int column, const QIcon& icon) {
  headerItem()->setIcon(column, icon);
  if (icon.isNull() || isColumnHidden(column)) return;
  // The arrow sits beside the caption: a column too narrow for both grows, never over it.
  const QStyle* style = header()->style();
  const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header());
  const int iconSide = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, header());
  // For example, a 60 px caption, a 16 px icon and a 4 px margin need 60 + 16 + 16 = 92 px. An 80
  // px column grows to 92, while a 120 px column keeps its width.
  const int needed = header()->fontMetrics().horizontalAdvance(headerItem()->text(column)) +
                     iconSide + 4 * margin;
  if (columnWidth(column) < needed) setColumnWidth(column, needed);
}

bool GroupedListView::ColumnHasImage(int column) const {
  return !headerItem()->icon(column).isNull();
}

// clear() removes every group and row but keeps the header item, so the columns set by SetColumns
// stay.
void GroupedListView::ClearAll() { clear(); }

void GroupedListView::SetGroupView(bool on) {
  groupView_ = on;
  setRootIsDecorated(on);
  // The hidden first column (the rows' empty captions) holds the groups' fold marks and
  // spanned titles while groups are shown.
  if (!columns_.isEmpty() && columns_[0].width == 0) {
    setColumnHidden(0, !on);
    // The column is only wide enough to hold the fold mark; the spanned title text runs on past
    // it.
    if (on) setColumnWidth(0, indentation());
  }
}

QTreeWidgetItem* GroupedListView::AddGroup(const QString& headerText, int groupId) {
  auto* group = new QTreeWidgetItem(this);  // owned by the tree
  group->setData(0, kGroupRole, groupId);
  group->setText(0, headerText);
  QFont bold = font();
  bold.setBold(true);
  group->setFont(0, bold);
  group->setForeground(0, QColor(0x1e, 0x39, 0x87));
  // Enabled but not selectable, so a selection only ever holds rows.
  group->setFlags(Qt::ItemIsEnabled);
  group->setFirstColumnSpanned(true);  // the title runs across the whole row
  group->setExpanded(true);
  return group;
}

QTreeWidgetItem* GroupedListView::AddRow(QTreeWidgetItem* group, const QStringList& cells,
                                         const void* record) {
  // A null group makes a top-level row, which is how rows are added in the flat view.
  auto* row = group ? new QTreeWidgetItem(group) : new QTreeWidgetItem(this);
  // Cells beyond the column count are dropped, and columns with no cell stay empty.
  for (int c = 0; c < cells.size() && c < columnCount(); ++c) {
    row->setText(c, cells[c]);
    if (c < columns_.size()) {
      row->setTextAlignment(c, columns_[c].alignment | Qt::AlignVCenter);
    }
  }
  // The view stores the record pointer but never deletes it. RowData hands it back, so the record
  // must outlive the row.
  row->setData(0, kDataRole, QVariant::fromValue(const_cast<void*>(record)));
  row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  if (group) group->setExpanded(true);
  return row;
}

int GroupedListView::GroupCount() const {
  // In the flat view the top-level items are rows, so the count is 0.
  return groupView_ ? topLevelItemCount() : 0;
}

QString GroupedListView::GroupHeader(int group) const {
  const QTreeWidgetItem* item = topLevelItem(group);
  // topLevelItem gives null for an index out of range, which yields an empty header.
  return item ? item->text(0) : QString();
}

QList<QTreeWidgetItem*> GroupedListView::Rows() const {
  QList<QTreeWidgetItem*> rows;
  for (int t = 0; t < topLevelItemCount(); ++t) {
    QTreeWidgetItem* top = topLevelItem(t);
    // Only one level is walked: a group's children, or a top-level row itself, in display order.
    if (IsGroup(top)) {
      for (int r = 0; r < top->childCount(); ++r) rows.append(top->child(r));
    } else {
      rows.append(top);
    }
  }
  return rows;
}

QTreeWidgetItem* GroupedListView::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  for (QTreeWidgetItem* item : selected) {
    if (!IsGroup(item)) return item;
  }
  return nullptr;
}

const void* GroupedListView::RowData(const QTreeWidgetItem* row) {
  return row ? row->data(0, kDataRole).value<void*>() : nullptr;
}

bool GroupedListView::IsGroup(const QTreeWidgetItem* item) {
  return item && item->data(0, kGroupRole).isValid();
}

}  // namespace kwui
