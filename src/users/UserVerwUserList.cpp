/*
 * Holds what the user chooser and the user administration share: the padlock image, the filling
 * and updating of list lines, and the mapping from a selected row to a user. It also has the name
 * labels, the capitals validator, Escape suppression and the item delegate. Lines are always built
 * one per user in collection order, so a row number is also the user's index. The chooser
 * TUserVerwListDlg uses these helpers, and SelectUser opens it modally.
 */
#include "UserVerwUserList.h"

#include "ui_UserVerwUserList.h"

#include "CapitalsValidator.h"
#include "Dialogs.h"
#include "UserVerw.h"

#include <QApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>

namespace {
const QString kAdmin = QStringLiteral("ADMIN");
constexpr int kTextLeft = 20;
constexpr int kTextTop = 2;
} // namespace

QPixmap UserLockImage(bool locked)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Shackle: closed it enters the body on both sides, open its right leg is lifted out.
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    // The closed shackle runs from y 8 on both legs into the body, whose top edge is at 7.5. The
    // open one has only its left leg and an arc raised by 1.5.
    if (locked) {
        shackle.moveTo(4.5, 8);
        shackle.lineTo(4.5, 5);
        shackle.arcTo(4.5, 1, 7, 7, 180, -180);
        shackle.lineTo(11.5, 8);
    } else {
        shackle.moveTo(4.5, 8);
        shackle.lineTo(4.5, 3.5);
        shackle.arcTo(4.5, -0.5, 7, 7, 180, -180);
    }
    p.drawPath(shackle);
    p.setPen(QPen(QColor(120, 80, 0), 1));
    p.setBrush(QColor(230, 180, 40));
    p.drawRect(QRectF(2.5, 7.5, 11, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 40, 0));
    p.drawEllipse(QRectF(7, 9.5, 2, 2));
    p.drawRect(QRectF(7.5, 11, 1, 2.5));
    return pm;
}

void UpdateUserLine(QListWidgetItem* item, const TUser& user)
{
    item->setText(user.User);
    // An empty QVariant removes the image or colour, so the delegate falls back to the palette.
    item->setData(Qt::DecorationRole, user.Locked ? QVariant(UserLockImage(true)) : QVariant());
    item->setData(Qt::ForegroundRole, user.User == kAdmin ? QVariant(QBrush(Qt::red)) : QVariant());
}

void FillUserList(QListWidget* list, const TUsers& users, const QString& keepSelected)
{
    // Signals are blocked while the list is rebuilt, so the selection handlers do not run. Callers
    // update the labels and buttons themselves afterwards.
    const QSignalBlocker block(list);
    list->clear();
    int select = -1;
    for (int i = 0; i < users.Count(); ++i) {
        const TUser* user = users.Items(i);
        auto* item = new QListWidgetItem(list);
        UpdateUserLine(item, *user);
        // Only the first match is taken. An empty or missing name leaves select at -1, which
        // clears the current row.
        if (select < 0 && !keepSelected.isEmpty() && user->User == keepSelected)
            select = i;
    }
    list->setCurrentRow(select);
}

TUser* SelectedUser(const QListWidget* list, const TUsers& users)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    const int row = selected.isEmpty() ? -1 : list->row(selected.first());
    // Valid only while the rows were built from these users in order; a row beyond the collection
    // yields null.
    if (row < 0 || row >= users.Count())
        return nullptr;
    return users.Items(row);
}

void ShowUserFields(const TUser* user, QLabel* name, QLabel* vorname, QLabel* bemerkung)
{
    name->setText(user ? user->Name : QString());
    vorname->setText(user ? user->Vorname : QString());
    bemerkung->setText(user ? user->Bemerkung : QString());
}

void AttachUserTextValidator(QLineEdit* edit, bool capitals)
{
    // The validator has the edit as parent, so it is deleted with the edit.
    auto* validator = new TUserTextValidator(capitals, edit);
    validator->OnRefused = [edit](const QString& refused) {
        // Queued, so the message box opens after the validator has returned, not during the edit's
        // key handling. Only the first refused character is named.
        QMetaObject::invokeMethod(
            edit,
            [refused] {
                MessageDlg(QStringLiteral("Das Zeichen „%1“ kann nicht gespeichert werden. Erlaubt sind nur "
                                          "Zeichen des westeuropäischen Zeichensatzes (Windows-1252).")
                               .arg(refused.left(1)),
                           mtError, mbOK);
            },
            Qt::QueuedConnection);
    };
    edit->setValidator(validator);
}

void TNoCancelDialog::keyPressEvent(QKeyEvent* event)
{
    // Only a plain Escape is swallowed. Escape with modifiers and every other key, such as Enter
    // for the default button, go on to QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TUserListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    const QVariant image = index.data(Qt::DecorationRole);
    if (image.canConvert<QPixmap>()) {
        const QPixmap pm = image.value<QPixmap>();
        // Vertically centred; for example, an 18-pixel row and a 16-pixel image give a 1-pixel top
        // margin.
        painter->drawPixmap(option.rect.left(), option.rect.top() + (option.rect.height() - pm.height()) / 2, pm);
    }
    const QVariant foreground = index.data(Qt::ForegroundRole);
    // The ADMIN red also stays on a selected line, because the item's foreground takes precedence
    // over the highlight colour.
    if (foreground.canConvert<QBrush>())
        painter->setPen(foreground.value<QBrush>().color());
    else
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(option.rect.adjusted(kTextLeft, kTextTop, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize TUserListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // For example, a font height of 13 gives 13 + 4 = 17, which is raised to 18 so the 16-pixel
    // padlock fits.
    const int height = std::max(option.fontMetrics.height() + 2 * kTextTop, 18);
    const int width = kTextLeft + option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 4;
    return {width, height};
}

// ---- the chooser ----

TUserVerwListDlg::TUserVerwListDlg(QWidget* owner, TUsers& users)
    : TNoCancelDialog(owner), ui(std::make_unique<Ui::TUserVerwListDlg>()), m_users(users)
{
    ui->setupUi(this);
    ui->lbUsers->setItemDelegate(new TUserListDelegate(ui->lbUsers));
    FillUserList(ui->lbUsers, m_users);
    // Called directly because FillUserList blocks signals. With nothing selected, the labels are
    // empty and OK is disabled.
    on_lbUsers_itemSelectionChanged();
}

TUserVerwListDlg::~TUserVerwListDlg() = default;

void TUserVerwListDlg::on_lbUsers_itemSelectionChanged()
{
    const TUser* user = SelectedUser(ui->lbUsers, m_users);
    ShowUserFields(user, ui->txtName, ui->txtVorname, ui->txtBemerkung);
    ui->pbOk->setEnabled(user != nullptr);
}

void TUserVerwListDlg::on_lbUsers_itemDoubleClicked(QListWidgetItem*)
{
    if (ui->pbOk->isEnabled())
        on_pbOk_clicked();
}

void TUserVerwListDlg::on_pbOk_clicked()
{
    m_user = SelectedUser(ui->lbUsers, m_users);
    // Accepts only with a selection; otherwise the dialog stays open.
    if (m_user)
        accept();
}

void TUserVerwListDlg::on_pbCancel_clicked()
{
    m_user = nullptr;
    reject();
}

TUser* SelectUser(TUsers& users)
{
    // The owner is the first visible main window, then the active modal widget, then the active
    // window. If all are missing, the dialog has no owner.
    QWidget* owner = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible()) {
            owner = w;
            break;
        }
    if (!owner)
        owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    TUserVerwListDlg dlg(owner, users);
    if (dlg.exec() != QDialog::Accepted)
        return nullptr;
    return dlg.User();
}
