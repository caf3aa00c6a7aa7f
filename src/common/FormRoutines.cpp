/*
 * Opens dialogs and MDI child windows for the application's forms, and gathers small helpers for
 * sizing forms, aligning button glyphs, opening mail and shell targets, copying a data-set record
 * and creating temporary files. ShowModalForm builds a dialog through the caller's factory, places
 * it with placeDialog, runs it modally and schedules its deletion. ShowMDIChild either brings
 * forward a sub-window found by FindMDIChild or creates, sizes and places a new one. The helpers
 * share no state.
 */
#include "FormRoutines.h"
#include "BitBtn.h"
#include "Checked.h"
#include "Cursors.h"
#include "DBTables.h"
#include "Exceptions.h"
#include "FormStorage.h"
#include "Paths.h"
#include "Shell.h"
#include "ShellFolders.h"
#include "VersionInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QUrl>

namespace {

// Centres the dialog over the owner's top-level window for poOwnerFormCenter, or over the screen's
// available area for poScreenCenter and for poOwnerFormCenter without an owner. poDesigned and
// poDefault leave the area invalid, so the dialog is not moved.
void placeDialog(QDialog* dialog, QWidget* owner, TPosition position)
{
    // Sizing comes first so that the centring below uses the final width and height; e.g. a
    // 400x300 dialog over the area 0,0,1000,800 (centre 499,399) moves to 299,249.
    dialog->adjustSize();
    QRect area;
    if (position == poOwnerFormCenter && owner)
        area = owner->window()->frameGeometry();
    else if (position == poScreenCenter || position == poOwnerFormCenter)
        area = dialog->screen() ? dialog->screen()->availableGeometry() : QRect();
    if (area.isValid())
        dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

} // namespace

int ShowModalForm(QWidget* owner, const std::function<QDialog*(QWidget*)>& create, TPosition position)
{
    const TCursor saved = Screen::Cursor();
    // The QPointer stays null when create throws, so the catch handler releases only a dialog that
    // was actually built.
    QPointer<QDialog> dialog;
    try {
        Screen::SetCursor(crHourGlass);
        dialog = create(owner);
        // The hourglass covers only the construction; the modal loop runs with the caller's
        // cursor.
        Screen::SetCursor(saved);
        placeDialog(dialog, owner, position);
        const int result = dialog->exec();
        // deleteLater frees the dialog once control is back in the event loop, after the result
        // has been read.
        dialog->deleteLater();
        Screen::SetCursor(saved);
        return result;
    } catch (...) {
        if (dialog)
            dialog->deleteLater();
        Screen::SetCursor(saved);
        throw;
    }
}

QMdiSubWindow* FindMDIChild(QMdiArea* mainForm, const char* className)
{
    if (!mainForm)
        return nullptr;
    // With CreationOrder the earliest window wins when several share the class; className() is the
    // most derived class, so forms of a subclass do not match.
    const QList<QMdiSubWindow*> windows = mainForm->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow* sub : windows) {
        QWidget* form = sub->widget();
        if (form && qstrcmp(form->metaObject()->className(), className) == 0)
            return sub;
    }
    return nullptr;
}

void ShowMDIChild(QMdiArea* mainForm, const char* className, const std::function<QWidget*()>& create, bool modal,
                  bool singleInstance)
{
    // A modal call always counts as single-instance: an open window of that class is brought
    // forward rather than opened modally a second time.
    if (modal)
        singleInstance = true;
    if (singleInstance) {
        if (QMdiSubWindow* sub = FindMDIChild(mainForm, className)) {
            if (sub->isMinimized())
                sub->showNormal();
            mainForm->setActiveSubWindow(sub);
            sub->raise();
            return;
        }
    }
    QWidget* form = create();
    if (modal) {
        auto* dialog = qobject_cast<QDialog*>(form);
        if (dialog) {
            dialog->exec();
        } else {
            form->setWindowModality(Qt::ApplicationModal);
            form->show();
            // A widget that is not a dialog has no exec loop of its own, so events are pumped
            // until it is hidden; it was never handed to the MDI area, so it is deleted here.
            while (form->isVisible())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        delete form;
        return;
    }
    form->setAttribute(Qt::WA_DeleteOnClose);
    // The form's own size, read before the form is put into the sub-window.
    const QSize designed = form->size();
    QMdiSubWindow* sub = mainForm->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // the size the form was laid out for, not the least its layout allows (a placement the
    // user left is restored over it when the form is shown)
    const int frame = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
    const int title = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
    // The frame is added on left and right, and the title bar plus one frame below; e.g. a 400x300
    // form with frame 4 and title 22 needs 408x326, while a sub-window that is already larger
    // keeps its size.
    sub->resize(sub->size().expandedTo(designed + QSize(2 * frame, title + frame)));
    form->show();
    sub->show();
    // never beyond the main window's area, also where the window is larger than it, but never
    // smaller than its controls need
    const QRect area = mainForm->viewport()->rect();
    // An empty viewport skips the correction, and so does a sub-window that already lies fully
    // inside it.
    if (!area.isEmpty() && !area.contains(sub->geometry()))
        sub->setGeometry(PlaceInside(sub->geometry(), area, LeastSize(sub)));
    mainForm->setActiveSubWindow(sub);
}

// Points the form storage at the application storage, activates it and returns the form unchanged.
QWidget* AssignFormStorage(QWidget* form, TFormStorage* formStorage, TAppStorage* appStorage)
{
    formStorage->AppStorage = appStorage;
    formStorage->Active = true;
    return form;
}

void FitFormToButton(QWidget* form, const QWidget* button, int marginX, int marginY)
{
    if (QLayout* layout = form->layout()) {
        // A laid-out form puts the button into its lower right corner itself: the
        // margins go round the layout and the form takes the size its texts need.
        layout->setContentsMargins(marginX, marginY, marginX, marginY);
        layout->activate();
        form->resize(form->sizeHint().expandedTo(form->minimumSizeHint()));
        layout->setGeometry(form->rect()); // the button's place is known before the form is shown
        return;
    }
    // Without a layout the size comes from the button's geometry; e.g. a button at x 300 with
    // width 75 and marginX 8 gives a width of 383.
    const int w = checked::Add(checked::Add(button->x(), button->width()), marginX);
    const int h = checked::Add(checked::Add(button->y(), button->height()), marginY);
    form->resize(w, h);
}

// Centres one glyph image in a column of the given width by adding half the free space to both
// margin and spacing. E.g. a 32-wide glyph of two images is 16 wide, so column 24 adds 4 to each;
// column 23 adds 3. A button without a glyph only gets the margin.
void AlignButtonGlyph(TBitBtn* button, int margin, int column)
{
    button->SetMargin(margin);
    if (button->Glyph().isNull())
        return;
    const int numGlyphs = std::max(1, button->NumGlyphs());
    const int w = static_cast<int>(std::lrint(static_cast<double>(button->Glyph().width()) / numGlyphs));
    const int d = checked::Sub(column, w) / 2; // truncates toward zero
    button->SetMargin(checked::Add(button->Margin(), d));
    button->SetSpacing(checked::Add(button->Spacing(), d));
}

void SendMailTo(QWidget* wnd, const QString& address)
{
    ShellExecute(wnd, QStringLiteral("open"), MailtoAddress(address), QString(), QString(), SW_SHOWNORMAL);
}

QString MailtoAddress(const QString& address)
{
    // "@" joins the parts, "," separates several addresses; the rest of the
    // reserved characters would start a header, a fragment or an escape.
    return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(address.trimmed(), "@,+!$'*"));
}

void ShellOpen(QWidget* wnd, const QString& target)
{
    ShellExecute(wnd, QStringLiteral("open"), target.trimmed(), QString(), QString(), SW_SHOWNORMAL);
}

int BoolToInt(bool b)
{
    return b ? 1 : 0;
}

bool IntToBool(int i)
{
    return i != 0;
}

bool CopyCurrentRecord(TDataSet* table)
{
    try {
        QVariantList values;
        QStringList names;
        // Names and values are collected before Insert, since after it the fields belong to the
        // new record; each field is then looked up again by name.
        for (int i = 0; i < table->FieldCount(); ++i) {
            names << table->Fields(i)->FieldName();
            values << table->Fields(i)->Value();
        }
        table->Insert();
        for (int i = 0; i < names.size(); ++i) {
            TField* field = table->FieldByName(names[i]);
            if (!field->ReadOnly() && field->FieldKind() == TFieldKind::fkData)
                field->SetValue(values[i]);
        }
        return true;
    } catch (const std::exception&) {
        // Cancel is attempted only to leave insert state; its own failure is swallowed so the
        // caller still gets false.
        try {
            table->Cancel();
        } catch (const std::exception&) {
        }
        return false;
    }
}

QString CreateTempFileName(const QString& prefix)
{
    const QString dir = GetTempDirectory();
    const QString head = prefix.left(3);
    // Up to 100 random names are tried. NewOnly makes open fail when the file exists, so an
    // existing file is not reused. E.g. prefix "Liste" gives a name ending in Lis1A2F.tmp, and the
    // file stays on disk, empty, after QFile closes it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const quint32 unique = QRandomGenerator::global()->bounded(1u, 0xFFFFu);
        const QString path = dir + head + QString::number(unique, 16).toUpper() + QStringLiteral(".tmp");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
    }
    throw EInOutError(QStringLiteral("Es konnte keine temporäre Datei im Ordner %1 angelegt werden.").arg(dir));
}
