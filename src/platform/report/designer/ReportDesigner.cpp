/*
 * A Qt dialog for editing a report layout: a canvas draws and selects band objects and table
 * cells, and side panels show and edit whatever is selected. Every edit goes through a few apply
 * helpers, which change a copy of m_layout, push the previous layout onto a bounded undo list and
 * then refresh the canvas, panels and buttons through layoutChanged. showProperties fills the
 * widgets while m_showing is set, so the change signals those widgets emit are not taken back as
 * edits. A report counts as modified when its serialized bytes differ from those of the last load
 * or save. openReport must succeed before the dialog runs, and ShowReportDesigner hands the saved
 * layout back to the job afterwards.
 */
#include "ReportDesigner.h"
#include "ui_ReportDesigner.h"

#include "Dialogs.h"
#include "ReportDesignCanvas.h"
#include "ReportDesignerNew.h"
#include "ReportDesignerSum.h"
#include "DialogButtons.h"
#include "FormStorage.h"
#include "ReportError.h"
#include "ReportJob.h"
#include "ReportPreview.h"
#include "SysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QPushButton>
#include <cmath>

namespace {

// Most layouts kept in m_undo; with one more the oldest is dropped, so after 101 edits only the
// last 100 can be undone.
constexpr int kUndoSteps = 100;

// German display name of an object type for the object info label; a value outside the four cases
// falls through to an empty string.
QString typeCaption(ReportObject::Type type)
{
    switch (type) {
    case ReportObject::Type::Text: return QStringLiteral("Text");
    case ReportObject::Type::Line: return QStringLiteral("Linie");
    case ReportObject::Type::Rect: return QStringLiteral("Rechteck");
    case ReportObject::Type::Image: return QStringLiteral("Bild");
    }
    return {};
}

// Integer and Numeric names count as numbers: they are aligned right when inserted and are the
// only fields offered for sums.
bool isNumber(ReportValueKind kind)
{
    return kind == ReportValueKind::Integer || kind == ReportValueKind::Numeric;
}

// The text of a text literal, or nothing for any other expression.
std::optional<QString> literalText(const ReportExpression& e)
{
    // A blank source counts as a literal with empty text, so a missing heading shows as an empty,
    // editable header field rather than as an expression.
    const QString source = e.source().trimmed();
    if (source.isEmpty())
        return QString();
    if (source.size() < 2 || !source.startsWith(u'"') || !source.endsWith(u'"'))
        return std::nullopt;
    // Strips the outer quotes and turns each doubled quote back into one, e.g. the source "a""b"
    // gives the text a"b.
    const QString inner = source.mid(1, source.size() - 2);
    const QString text = QString(inner).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    // Round trip: the text counts as a literal only if quoting it again with ReportTextLiteral
    // gives back the trimmed source exactly; any other quoted source is treated as an expression.
    if (ReportTextLiteral(text) != source)
        return std::nullopt;
    return text;
}

// Messages of the program's own Exception type come from Message(); any other std::exception gives
// what(), read as UTF-8.
QString exceptionText(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

// Builds the UI, hands the canvas the layout and a page factory, and wires every property widget
// to an apply helper. Those widgets also emit their signals when showProperties sets them, so each
// handler relies on the m_showing check, its own or the apply helper's, to ignore values written
// by the code.
ReportDesigner::ReportDesigner(ReportJob& job, const QString& title, const QString& fileName, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReportDesigner>()), m_job(job), m_title(title), m_fileName(fileName)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Report-Designer: %1").arg(title));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Never larger than the screen it opens on; the frame is fitted in as well once it shows.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        resize(size().boundedTo(screen->availableGeometry().size()));
    // The canvas gets m_layout and a lambda capturing this, so each page it builds reflects the
    // layout, job and file as they are at the time of the call, not at construction.
    m_canvas = new ReportDesignCanvas(m_layout, [this] { return ReportDesignPage(m_layout, m_job, m_fileName); });
    ui->saDesign->setWidget(m_canvas);
    // On resizing, extra room goes to the design area at index 0 and the side panel keeps its
    // size.
    ui->splitter->setStretchFactor(0, 1);
    ui->splitter->setStretchFactor(1, 0);
    // Hidden when the job prohibits creating a new layout; on_pbNew_clicked checks the same flag
    // again before acting.
    ui->pbNew->setVisible(!m_job.isDesignerActionProhibited(DesignerActionNew));

    // Choosing an object brings the object tab to the front and choosing the table brings the
    // table tab; with neither, the current tab stays.
    connect(m_canvas, &ReportDesignCanvas::selectionChanged, this, [this] {
        // The panel of what was chosen comes to the front.
        if (m_canvas->selection().isValid())
            ui->twSide->setCurrentWidget(ui->tabObject);
        else if (m_canvas->tableSelected())
            ui->twSide->setCurrentWidget(ui->tabTable);
        showProperties();
        updateButtons();
    });
    // Before the canvas changes the layout itself, for example while an object is dragged, the
    // current layout is pushed onto the undo list.
    connect(m_canvas, &ReportDesignCanvas::aboutToChange, this, &ReportDesigner::rememberState);
    connect(m_canvas, &ReportDesignCanvas::objectChanged, this, [this] {
        showProperties();
        updateButtons();
    });

    // The name is applied only when editing finishes and only when it differs, so leaving the
    // field unchanged adds no undo step.
    connect(ui->edName, &QLineEdit::editingFinished, this, [this] {
        const QString name = ui->edName->text().trimmed();
        if (const ReportObject* o = selectedObject(); o && o->name != name)
            applyProperty([&](ReportObject& obj) { obj.name = name; });
    });
    // Binds a line edit to one expression member of the selected object. The text is parsed before
    // anything is changed; on a parse error the message is shown and showProperties puts back the
    // stored source, so neither the layout nor the undo list is touched.
    auto expressionEdit = [this](QLineEdit* edit, ReportExpression ReportObject::*member) {
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, member] {
            const ReportObject* o = selectedObject();
            const QString source = edit->text().trimmed();
            if (!o || (o->*member).source() == source)
                return;
            try {
                const ReportExpression e = ReportExpression::parse(source);
                applyProperty([&](ReportObject& obj) { obj.*member = e; });
            } catch (const EReportError& e) {
                MessageDlg(e.Message(), mtError, mbOK);
                showProperties();
            }
        });
    };
    expressionEdit(ui->edValue, &ReportObject::value);
    expressionEdit(ui->edCondition, &ReportObject::condition);
    // valueChanged fires on every step and keystroke; comparing with the stored value keeps a
    // repeated identical value from adding an undo step.
    auto lengthSpin = [this](QDoubleSpinBox* spin, double ReportObject::*member) {
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, member](double v) {
            if (const ReportObject* o = selectedObject(); o && o->*member != v)
                applyProperty([&](ReportObject& obj) { obj.*member = v; });
        });
    };
    lengthSpin(ui->sbX, &ReportObject::x);
    lengthSpin(ui->sbY, &ReportObject::y);
    lengthSpin(ui->sbWidth, &ReportObject::width);
    lengthSpin(ui->sbHeight, &ReportObject::height);
    // An object without its own font starts from the layout font, so its first change stores a
    // complete font, e.g. bold on a layout font of size 10 stores a size 10 bold font.
    auto fontChange = [this](const std::function<void(ReportFont&)>& change) {
        applyProperty([&](ReportObject& obj) {
            ReportFont f = obj.font.value_or(m_layout.font);
            change(f);
            obj.font = f;
        });
    };
    connect(ui->sbFontSize, &QDoubleSpinBox::valueChanged, this, [fontChange](double v) { fontChange([v](ReportFont& f) { f.size = v; }); });
    connect(ui->cbBold, &QCheckBox::toggled, this, [fontChange](bool on) { fontChange([on](ReportFont& f) { f.bold = on; }); });
    connect(ui->cbItalic, &QCheckBox::toggled, this, [fontChange](bool on) { fontChange([on](ReportFont& f) { f.italic = on; }); });
    connect(ui->cbWrap, &QCheckBox::toggled, this, [this](bool on) { applyProperty([on](ReportObject& obj) { obj.wrap = on; }); });
    // The index is cast straight to ReportAlign, so the combo's items must be listed in the enum's
    // order.
    connect(ui->cbAlign, &QComboBox::currentIndexChanged, this, [this](int index) {
        applyProperty([index](ReportObject& obj) { obj.align = static_cast<ReportAlign>(index); });
    });
    // One height box per band; applyBandHeight checks the whole page before it accepts a height.
    const std::pair<QDoubleSpinBox*, ReportBandKind> bandSpins[] = {
        {ui->sbHeaderHeight, ReportBandKind::PageHeader}, {ui->sbTitleHeight, ReportBandKind::Title},
        {ui->sbSummaryHeight, ReportBandKind::Summary}, {ui->sbFooterHeight, ReportBandKind::PageFooter}};
    for (const auto& [spin, band] : bandSpins)
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, band = band](double v) { applyBandHeight(band, v); });
    connectTable();
    connectPage();
    // Esc closes as the button does; Enter commits an edit and never closes.
    SetDialogButtons(this, nullptr, ui->pbClose);
}

// Marks the frame as not yet known and fits the window on screen; the moves that follow while a
// frame is added fit it again.
void ReportDesigner::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_framePending = true;
    fitOnScreen();
}

void ReportDesigner::moveEvent(QMoveEvent* event)
{
    // Only while the frame is still pending; afterwards moves by the user are left alone.
    QDialog::moveEvent(event);
    // A window manager frames the window only after it showed, moving it: the frame must fit too.
    if (m_framePending)
        fitOnScreen();
}

// Once frameGeometry differs from geometry the frame has been added, so later moves stop
// refitting; FitOnScreen runs on this call either way.
void ReportDesigner::fitOnScreen()
{
    if (frameGeometry() != geometry())
        m_framePending = false;  // the frame is known
    FitOnScreen(this);
}

// Wires the table panel. Each edit addresses the cell from currentCell, which is the canvas's cell
// checked against the table's size, and goes through applyLayout, applyRow or applyCell.
void ReportDesigner::connectTable()
{
    // Presets for the editable format combo; the first, empty entry stores an empty format.
    ui->cbCellFormat->addItems({QString(), QStringLiteral("#,##0.00"), QStringLiteral("0"), QStringLiteral("0.0"),
                                QStringLiteral("dd.mm.yyyy"), QStringLiteral("dd.mm.yyyy hh:nn")});
    // Parented to the button, which thereby owns the menu.
    auto* rowMenu = new QMenu(ui->pbRowAdd);
    const std::pair<QString, ReportRowPart> parts[] = {{QStringLiteral("&Kopfzeile"), ReportRowPart::Header},
                                                       {QStringLiteral("&Datenzeile"), ReportRowPart::Data},
                                                       {QStringLiteral("&Fußzeile"), ReportRowPart::Footer}};
    for (const auto& [caption, part] : parts)
        rowMenu->addAction(caption, this, [this, part = part] { addRow(part); });
    ui->pbRowAdd->setMenu(rowMenu);

    // The row and column combos together pick a cell: the row index points into the flat list from
    // ReportTableRows, and a column index of -1 becomes 0. Skipped while showTable refills the
    // combos.
    auto place = [this] {
        if (m_showing)
            return;
        const QList<ReportCellRef> rows = ReportTableRows(m_layout.table);
        const int row = ui->cbRow->currentIndex();
        if (row < 0 || row >= rows.size())
            return;
        selectCell(ReportCellRef{rows[row].part, rows[row].row, std::max(0, ui->cbColumn->currentIndex())});
    };
    connect(ui->cbRow, &QComboBox::currentIndexChanged, this, place);
    connect(ui->cbColumn, &QComboBox::currentIndexChanged, this, place);

    // Applied only after a user edit (isModified). Resetting the flag first keeps a second
    // editingFinished for the same text, e.g. on focus loss after Enter, from applying it again.
    connect(ui->edHeaderText, &QLineEdit::editingFinished, this, [this] {
        const ReportCellRef cell = currentCell();
        const QString text = ui->edHeaderText->text();
        if (m_showing || cell.column < 0 || !ui->edHeaderText->isModified())
            return;
        ui->edHeaderText->setModified(false);
        applyLayout([&](ReportLayout& l) {
            ReportTable& table = l.table;
            // A table without header rows gets one, 6 high, in the table's font or else the
            // layout's, made bold.
            if (table.headerRows.isEmpty()) {
                ReportRow header;
                header.height = 6;
                ReportFont bold = table.font.value_or(l.font);
                bold.bold = true;
                header.font = bold;
                table.headerRows.append(header);
            }
            // The text is stored as a quoted literal, so any text, quotes included, stays text
            // rather than being parsed as an expression.
            ReportCell& c = ReportCellForColumn(table.headerRows.first(), cell.column);
            c.value = ReportExpression::parse(ReportTextLiteral(text));
            c.wrap = true;  // a heading wider than its column takes more lines rather than being cut
            // A blank heading empties the cell but leaves the column's name as it was.
            if (!text.trimmed().isEmpty())
                table.columns[cell.column].name = text.trimmed();
            return true;
        });
    });
    connect(ui->sbColumnWidth, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        const int column = currentCell().column;
        if (m_showing || column < 0)
            return;
        // Past the right margin the column takes the room there is, as when its edge is dragged.
        const double current = m_layout.table.columns[column].width;
        // The limit is rounded down to 0.1 mm; the 1e-6 keeps a value computed as 42.29999 at
        // 42.3. A column already wider keeps its width. Example: width 30, limit 42.37, typed 50:
        // most is 42.3, so 42.3 is applied and the hint shows.
        const double most = std::max(current, std::floor(ReportColumnMaxWidth(m_layout, column) * 10 + 1e-6) / 10);
        const double width = std::min(v, most);
        applyLayout([&](ReportLayout& l) {
            if (l.table.columns[column].width == width)
                return false;
            l.table.columns[column].width = width;
            return true;
        });
        // showProperties writes the taken width into the box; it also runs showTable, which hides
        // the hint, so the hint has to be set after it.
        if (width < v) {
            showProperties();  // the box shows the width taken
            ui->lbColumnWidthHint->setText(QStringLiteral("Die Spalte wurde auf %1 mm begrenzt: breiter lässt der rechte Rand sie nicht werden.")
                                               .arg(FormatFloat(QStringLiteral("0.0"), width)));
            ui->lbColumnWidthHint->show();
        }
    });
    // Parsed before any change; a parse error shows its message and restores the stored condition.
    connect(ui->edRowCondition, &QLineEdit::editingFinished, this, [this] {
        const ReportRow* row = currentRow();
        const QString source = ui->edRowCondition->text().trimmed();
        if (m_showing || !row || row->condition.source() == source)
            return;
        try {
            const ReportExpression e = ReportExpression::parse(source);
            applyRow([&](ReportRow& r) { r.condition = e; });
        } catch (const EReportError& e) {
            MessageDlg(e.Message(), mtError, mbOK);
            showProperties();
        }
    });
    // The comparison keeps an unchanged height from adding an undo step.
    connect(ui->sbRowHeight, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (const ReportRow* row = currentRow(); row && row->height != v)
            applyRow([v](ReportRow& r) { r.height = v; });
    });
    // A row without a cell for this column compares as an empty source, so an empty entry there
    // changes nothing.
    connect(ui->edCellValue, &QLineEdit::editingFinished, this, [this] {
        ReportRow* row = currentRow();
        const QString source = ui->edCellValue->text().trimmed();
        if (m_showing || !row)
            return;
        const int index = ReportCellIndex(*row, currentCell().column);
        if ((index >= 0 ? row->cells[index].value.source() : QString()) == source)
            return;
        try {
            const ReportExpression e = ReportExpression::parse(source);
            applyCell([&](ReportCell& c) { c.value = e; });
        } catch (const EReportError& e) {
            MessageDlg(e.Message(), mtError, mbOK);
            showProperties();
        }
    });
    // Called both when an item is picked and when typing finishes; comparing with the stored
    // format makes the two signals of one choice apply it only once.
    auto formatChanged = [this] {
        const QString format = ui->cbCellFormat->currentText().trimmed();
        ReportRow* row = currentRow();
        if (m_showing || !row)
            return;
        const int index = ReportCellIndex(*row, currentCell().column);
        if ((index >= 0 ? row->cells[index].format : QString()) != format)
            applyCell([&](ReportCell& c) { c.format = format; });
    };
    connect(ui->cbCellFormat, &QComboBox::activated, this, formatChanged);
    connect(ui->cbCellFormat->lineEdit(), &QLineEdit::editingFinished, this, formatChanged);
    // The index is cast to ReportAlign, so the items follow the enum's order.
    connect(ui->cbCellAlign, &QComboBox::currentIndexChanged, this, [this](int index) {
        applyCell([index](ReportCell& c) { c.align = static_cast<ReportAlign>(index); });
    });
    // A cell font starts from the first set font of cell, row, table and layout; e.g. with no cell
    // or row font and a table font of size 9, making the cell bold stores a size 9 bold font.
    auto fontChange = [this](const std::function<void(ReportFont&)>& change) {
        const ReportTable& table = m_layout.table;
        const ReportRow* row = currentRow();
        if (!row)
            return;
        const ReportFont inherited = row->font.value_or(table.font.value_or(m_layout.font));
        applyCell([&](ReportCell& c) {
            ReportFont f = c.font.value_or(inherited);
            change(f);
            c.font = f;
        });
    };
    connect(ui->sbCellFontSize, &QDoubleSpinBox::valueChanged, this, [fontChange](double v) { fontChange([v](ReportFont& f) { f.size = v; }); });
    connect(ui->cbCellBold, &QCheckBox::toggled, this, [fontChange](bool on) { fontChange([on](ReportFont& f) { f.bold = on; }); });
    connect(ui->cbCellItalic, &QCheckBox::toggled, this, [fontChange](bool on) { fontChange([on](ReportFont& f) { f.italic = on; }); });
    connect(ui->cbCellWrap, &QCheckBox::toggled, this, [this](bool on) { applyCell([on](ReportCell& c) { c.wrap = on; }); });
}

// The paper list comes from ReportPageSetup::papers; every change goes through applyPage, which
// checks the whole page before it is taken.
void ReportDesigner::connectPage()
{
    ui->cbPaper->addItems(ReportPageSetup::papers());
    connect(ui->cbPaper, &QComboBox::currentIndexChanged, this, [this] {
        const QString paper = ui->cbPaper->currentText();
        applyPage([&](ReportPageSetup& p) { p.paper = paper; });
    });
    connect(ui->cbOrientation, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index 1 is landscape and any other index portrait; showPage maps back the same way.
        applyPage([index](ReportPageSetup& p) { p.landscape = index == 1; });
    });
    const std::pair<QDoubleSpinBox*, double ReportPageSetup::*> margins[] = {
        {ui->sbMarginLeft, &ReportPageSetup::marginLeft}, {ui->sbMarginTop, &ReportPageSetup::marginTop},
        {ui->sbMarginRight, &ReportPageSetup::marginRight}, {ui->sbMarginBottom, &ReportPageSetup::marginBottom}};
    for (const auto& [spin, member] : margins) {
        // above what the page takes: a typed margin reaches the page's check whole and is
        // refused there with its message, rather than losing the keystrokes past the maximum
        spin->setMaximum(5 * ReportPageSetup::MaxMargin);
        // Each box writes its margin through a pointer to member, so all four share one handler.
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, member = member](double v) {
            applyPage([&](ReportPageSetup& p) { p.*member = v; });
        });
    }
}

ReportDesigner::~ReportDesigner() = default;

// Names are loaded first, since the list layout from askNewLayout is built from them. An existing,
// non-empty file is loaded, and a load error returns false so the dialog is not shown. A missing
// or empty file starts blank or, when wizFileNew is set, from the new-layout dialog, whose cancel
// also returns false.
bool ReportDesigner::openReport()
{
    loadNames();
    const QFileInfo file(m_fileName);
    if (file.exists() && file.size() > 0) {
        try {
            m_layout = ReportLayout::load(m_fileName);
        } catch (const EReportError& e) {
            MessageDlg(e.Message(), mtError, mbOK);
            return false;
        }
        m_saved = m_layout;
        // The saved bytes are the loaded layout serialized again, not the file's content, so a
        // freshly opened report compares as unmodified.
        m_savedBytes = m_layout.toBytes();
    } else {
        ReportLayout layout = BlankReportLayout();
        if (m_job.options().wizFileNew && !askNewLayout(layout))
            return false;
        m_layout = layout;
        m_saved = m_layout;
        // A new layout therefore differs from the saved bytes unless it serializes to nothing, so
        // closing asks to save it.
        m_savedBytes.clear();  // nothing is written yet
    }
    // The undo list starts empty for each opened report, so undo never steps back into an earlier
    // report.
    m_undo.clear();
    m_canvas->setSelection({});
    layoutChanged();
    return true;
}

// On failure the message is shown and the list stays empty. Each item holds its index into
// m_names, which on_pbInsertName_clicked reads, so the tree and m_names are always rebuilt
// together.
void ReportDesigner::loadNames()
{
    try {
        m_names = m_job.designNames();
    } catch (const std::exception& e) {
        m_names.clear();
        MessageDlg(exceptionText(e), mtError, mbOK);
    }
    ui->twNames->clear();
    for (int i = 0; i < m_names.size(); ++i) {
        const ReportJob::DesignName& n = m_names[i];
        auto* item = new QTreeWidgetItem(ui->twNames, {n.name, n.isField ? QStringLiteral("Feld") : QStringLiteral("Variable"), n.sample});
        item->setData(0, Qt::UserRole, i);
    }
    ui->twNames->resizeColumnToContents(0);
    ui->twNames->resizeColumnToContents(1);
    // The first name is made current so Insert is enabled at once.
    if (ui->twNames->topLevelItemCount() > 0)
        ui->twNames->setCurrentItem(ui->twNames->topLevelItem(0));
}

// Compares serialized forms, so edits later undone back to the saved state count as unmodified;
// updateButtons calls this after each change.
bool ReportDesigner::isModified() const
{
    return m_layout.toBytes() != m_savedBytes;
}

// m_saved and the saved bytes change only after a successful write; m_saved is what
// ShowReportDesigner hands to the job.
bool ReportDesigner::save()
{
    try {
        m_layout.save(m_fileName);
    } catch (const EReportError& e) {
        MessageDlg(e.Message() + QStringLiteral("\nDie bisherige Datei bleibt unverändert."), mtError, mbOK);
        return false;
    }
    m_saved = m_layout;
    m_savedBytes = m_layout.toBytes();
    updateButtons();
    return true;
}

// Reached by the Close button and by Esc. Yes closes only if saving succeeds, No closes without
// saving, and Cancel or a failed save keeps the dialog open.
void ReportDesigner::reject()
{
    if (isModified()) {
        const int answer = MessageDlg(
            QStringLiteral("Der Report \"%1\" wurde geändert.\nSollen die Änderungen gespeichert werden?").arg(m_title),
            mtConfirmation, mbYesNoCancel);
        if (answer == mrCancel || (answer == mrYes && !save()))
            return;
    }
    QDialog::reject();
}

void ReportDesigner::select(const ReportObjectRef& ref)
{
    m_canvas->setSelection(ref);
    updateButtons();
}

// The index is checked against the band's object count, so a selection left over from an older
// layout gives null.
ReportObject* ReportDesigner::selectedObject()
{
    const ReportObjectRef& ref = m_canvas->selection();
    if (!ref.isValid())
        return nullptr;
    ReportBand& band = ReportBandOf(m_layout, ref.band);
    return ref.index < band.objects.size() ? &band.objects[ref.index] : nullptr;
}

// Stores a copy of the layout as it stands before a change; callers invoke it before they alter
// m_layout.
void ReportDesigner::rememberState()
{
    m_undo.append(m_layout);
    if (m_undo.size() > kUndoSteps)
        m_undo.removeFirst();
    updateButtons();
}

// Called after every change to the layout, so canvas, panels and buttons always show the same
// state.
void ReportDesigner::layoutChanged()
{
    m_canvas->refresh();
    showProperties();
    updateButtons();
}

// Delete needs a selected object, Save a modified report and Insert a current name.
void ReportDesigner::updateButtons()
{
    ui->pbUndo->setEnabled(!m_undo.isEmpty());
    ui->pbDelete->setEnabled(m_canvas->selection().isValid());
    ui->pbSave->setEnabled(isModified());
    ui->pbInsertName->setEnabled(ui->twNames->currentItem() != nullptr);
}

// m_showing stays set for the whole run, including showTable and showPage. Position and name
// fields need an object, the value field a text or image object, and the font and alignment fields
// a text object.
void ReportDesigner::showProperties()
{
    m_showing = true;
    const ReportObject* o = selectedObject();
    for (QWidget* w : {static_cast<QWidget*>(ui->edName), static_cast<QWidget*>(ui->edCondition), static_cast<QWidget*>(ui->sbX),
                       static_cast<QWidget*>(ui->sbY), static_cast<QWidget*>(ui->sbWidth), static_cast<QWidget*>(ui->sbHeight)})
        w->setEnabled(o);
    const bool text = o && o->type == ReportObject::Type::Text;
    ui->edValue->setEnabled(text || (o && o->type == ReportObject::Type::Image));
    for (QWidget* w : {static_cast<QWidget*>(ui->sbFontSize), static_cast<QWidget*>(ui->cbBold), static_cast<QWidget*>(ui->cbItalic),
                       static_cast<QWidget*>(ui->cbAlign), static_cast<QWidget*>(ui->cbWrap)})
        w->setEnabled(text);
    if (o) {
        ui->lbObjectInfo->setText(QStringLiteral("%1 im Bereich „%2“").arg(typeCaption(o->type), ReportBandCaption(m_canvas->selection().band)));
        ui->edName->setText(o->name);
        ui->edValue->setText(o->value.source());
        ui->edCondition->setText(o->condition.source());
        ui->sbX->setValue(o->x);
        ui->sbY->setValue(o->y);
        ui->sbWidth->setValue(o->width);
        ui->sbHeight->setValue(o->height);
        // An object without its own font shows the layout font.
        const ReportFont font = o->font.value_or(m_layout.font);
        ui->sbFontSize->setValue(font.size);
        ui->cbBold->setChecked(font.bold);
        ui->cbItalic->setChecked(font.italic);
        ui->cbAlign->setCurrentIndex(static_cast<int>(o->align));
        ui->cbWrap->setChecked(o->wrap);
    } else {
        // Without an object the fields are emptied and set to neutral values, which the apply
        // helpers ignore because m_showing is set.
        ui->lbObjectInfo->setText(m_canvas->tableSelected()
                                      ? QStringLiteral("Tabelle „%1“: mit der Maus verschieben, Spalten an ihrem Rand verbreitern; "
                                                       "Spalten, Zeilen und Zellen unter „Tabelle“").arg(m_layout.table.name)
                                      : QStringLiteral("Kein Objekt ausgewählt"));
        for (QLineEdit* e : {ui->edName, ui->edValue, ui->edCondition})
            e->clear();
        for (QDoubleSpinBox* spin : {ui->sbX, ui->sbY, ui->sbWidth, ui->sbHeight})
            spin->setValue(0);
        ui->sbFontSize->setValue(m_layout.font.size);
        for (QCheckBox* box : {ui->cbBold, ui->cbItalic, ui->cbWrap})
            box->setChecked(false);
        ui->cbAlign->setCurrentIndex(0);
    }
    // Band heights show whether or not anything is selected.
    ui->sbHeaderHeight->setValue(m_layout.pageHeader.height);
    ui->sbTitleHeight->setValue(m_layout.title.height);
    ui->sbSummaryHeight->setValue(m_layout.summary.height);
    ui->sbFooterHeight->setValue(m_layout.pageFooter.height);
    showTable();
    showPage();
    m_showing = false;
}

// Only while the canvas has the table selected. A cell outside the current rows or columns, e.g.
// after an undo removed a row, comes back invalid.
ReportCellRef ReportDesigner::currentCell() const
{
    const ReportCellRef cell = m_canvas->tableSelected() ? m_canvas->cell() : ReportCellRef{};
    const ReportTable& table = m_layout.table;
    if (!cell.isValid() || cell.row >= ReportRowsOf(table, cell.part).size() || cell.column >= table.columns.size())
        return {};
    return cell;
}

// Points into m_layout, so it no longer holds once m_layout is replaced; the handlers only compare
// through it before they apply a change.
ReportRow* ReportDesigner::currentRow()
{
    const ReportCellRef cell = currentCell();
    return cell.isValid() ? &ReportRowsOf(m_layout.table, cell.part)[cell.row] : nullptr;
}

// Also brings the table tab to the front.
void ReportDesigner::selectCell(const ReportCellRef& ref)
{
    m_canvas->setCell(ref);
    ui->twSide->setCurrentWidget(ui->tabTable);
}

// Refills the combos, whose currentIndexChanged signals reach place, which skips them while
// m_showing is set.
void ReportDesigner::showTable()
{
    const ReportTable& table = m_layout.table;
    const ReportCellRef cell = currentCell();
    const ReportRow* row = cell.isValid() ? &ReportRowsOf(table, cell.part)[cell.row] : nullptr;
    const int cellIndex = row ? ReportCellIndex(*row, cell.column) : -1;
    const ReportCell* c = cellIndex >= 0 ? &row->cells[cellIndex] : nullptr;

    ui->cbColumn->clear();
    for (int i = 0; i < table.columns.size(); ++i)
        ui->cbColumn->addItem(QStringLiteral("%1: %2").arg(i + 1).arg(table.columns[i].name));
    // An invalid cell has column -1, which leaves no column chosen.
    ui->cbColumn->setCurrentIndex(cell.column);
    ui->cbRow->clear();
    const QList<ReportCellRef> rows = ReportTableRows(table);
    for (const ReportCellRef& r : rows) {
        ui->cbRow->addItem(ReportRowCaption(table, r.part, r.row));
        if (cell.isValid() && r.part == cell.part && r.row == cell.row)
            ui->cbRow->setCurrentIndex(ui->cbRow->count() - 1);
    }
    if (!cell.isValid())
        ui->cbRow->setCurrentIndex(-1);

    for (QWidget* w : {static_cast<QWidget*>(ui->gbColumn), static_cast<QWidget*>(ui->gbRow)})
        w->setEnabled(table.present);
    for (QWidget* w : {static_cast<QWidget*>(ui->pbColumnAdd), static_cast<QWidget*>(ui->pbRowAdd)})
        w->setEnabled(table.present);
    // The last column can't be removed, and moving stops at either edge.
    ui->pbColumnRemove->setEnabled(cell.isValid() && table.columns.size() > 1);
    ui->pbColumnLeft->setEnabled(cell.isValid() && cell.column > 0);
    ui->pbColumnRight->setEnabled(cell.isValid() && cell.column + 1 < table.columns.size());
    ui->pbRowRemove->setEnabled(cell.isValid());
    for (QWidget* w : {static_cast<QWidget*>(ui->edHeaderText), static_cast<QWidget*>(ui->sbColumnWidth),
                       static_cast<QWidget*>(ui->edRowCondition), static_cast<QWidget*>(ui->sbRowHeight),
                       static_cast<QWidget*>(ui->gbCell)})
        w->setEnabled(cell.isValid());
    // Sums go only into footer rows.
    ui->pbSum->setEnabled(cell.isValid() && cell.part == ReportRowPart::Footer);

    if (!table.present)
        ui->lbCellInfo->setText(QStringLiteral("Der Report hat keine Tabelle."));
    else if (!cell.isValid())
        ui->lbCellInfo->setText(QStringLiteral("Eine Zelle der Tabelle anklicken oder Zeile und Spalte wählen."));
    else
        ui->lbCellInfo->setText(QStringLiteral("%1, Spalte %2 „%3“")
                                    .arg(ReportRowCaption(table, cell.part, cell.row)).arg(cell.column + 1)
                                    .arg(table.columns[cell.column].name));

    // The header text is the first header row's text; an expression there is edited in its cell.
    QString header;
    // A literal heading shows its text; an expression leaves the field empty with a placeholder
    // that points to its cell.
    bool headerIsText = true;
    if (cell.isValid() && !table.headerRows.isEmpty()) {
        const int h = ReportCellIndex(table.headerRows.first(), cell.column);
        if (h >= 0) {
            const std::optional<QString> text = literalText(table.headerRows.first().cells[h].value);
            headerIsText = text.has_value();
            header = text.value_or(QString());
        }
    }
    ui->edHeaderText->setText(header);
    ui->edHeaderText->setModified(false);
    ui->edHeaderText->setPlaceholderText(headerIsText ? QString() : QStringLiteral("(Ausdruck: in der Kopfzeile bearbeiten)"));
    ui->lbColumnWidthHint->clear();
    ui->lbColumnWidthHint->hide();
    ui->sbColumnWidth->setValue(cell.isValid() ? table.columns[cell.column].width : 0);
    ui->edRowCondition->setText(row ? row->condition.source() : QString());
    // With no row chosen, 5 is shown, the height a data row gets by default in addRow.
    ui->sbRowHeight->setValue(row ? row->height : 5);
    ui->edCellValue->setText(c ? c->value.source() : QString());
    // Clearing the index first lets a format that is not among the presets show as typed.
    ui->cbCellFormat->setCurrentIndex(-1);
    ui->cbCellFormat->setEditText(c ? c->format : QString());
    ui->cbCellAlign->setCurrentIndex(c ? static_cast<int>(c->align) : 0);
    // The shown font is the cell's own, else the row's, table's or layout's, whichever is set
    // first.
    const ReportFont font = c && c->font ? *c->font
                            : row ? row->font.value_or(table.font.value_or(m_layout.font))
                                  : table.font.value_or(m_layout.font);
    ui->sbCellFontSize->setValue(font.size);
    ui->cbCellBold->setChecked(font.bold);
    ui->cbCellItalic->setChecked(font.italic);
    ui->cbCellWrap->setChecked(c && c->wrap);
}

void ReportDesigner::showPage()
{
    const ReportPageSetup& page = m_layout.page;
    // MatchFixedString compares without case; a paper name not in the list leaves no item chosen.
    ui->cbPaper->setCurrentIndex(ui->cbPaper->findText(page.paper, Qt::MatchFixedString));
    ui->cbOrientation->setCurrentIndex(page.landscape ? 1 : 0);
    ui->sbMarginLeft->setValue(page.marginLeft);
    ui->sbMarginTop->setValue(page.marginTop);
    ui->sbMarginRight->setValue(page.marginRight);
    ui->sbMarginBottom->setValue(page.marginBottom);
}

// Ignored while showProperties runs. The change works on a copy and returns false when nothing
// changed, which adds no undo step; if it throws, m_layout is left as it was.
void ReportDesigner::applyLayout(const std::function<bool(ReportLayout&)>& change)
{
    if (m_showing)
        return;
    ReportLayout changed = m_layout;
    if (!change(changed))
        return;
    // A sum no cell or object shows any more is not kept in the file.
    ReportDropUnusedSums(m_layout, changed);
    rememberState();
    m_layout = changed;
    layoutChanged();
}

// With no valid cell nothing happens; the row is addressed by part and index in the copy.
void ReportDesigner::applyRow(const std::function<void(ReportRow&)>& change)
{
    const ReportCellRef cell = currentCell();
    if (!cell.isValid())
        return;
    applyLayout([&](ReportLayout& l) {
        change(ReportRowsOf(l.table, cell.part)[cell.row]);
        return true;
    });
}

void ReportDesigner::applyCell(const std::function<void(ReportCell&)>& change)
{
    const ReportCellRef cell = currentCell();
    applyRow([&](ReportRow& row) { change(ReportCellForColumn(row, cell.column)); });
}

// The changed page is checked before any undo step; on a problem the message is shown and
// showProperties puts the widgets back to the stored page.
void ReportDesigner::applyPage(const std::function<void(ReportPageSetup&)>& change)
{
    if (m_showing)
        return;
    ReportLayout changed = m_layout;
    change(changed.page);
    if (const QString problem = changed.pageProblem(); !problem.isEmpty()) {
        MessageDlg(QStringLiteral("Die Seite kann so nicht eingerichtet werden: %1.").arg(problem), mtError, mbOK);
        showProperties();
        return;
    }
    applyLayout([&](ReportLayout& l) {
        // The old content width is read before the page is replaced, so the objects can be fitted
        // from the old width to the new one.
        const double oldWidth = l.page.contentWidth();
        l.page = changed.page;
        ReportFitTable(l);  // the table keeps within the new margins
        ReportFitObjects(l, oldWidth);
        return true;
    });
}

// Example: the first footer, added to a table with one data row of height 5 and no font, copies
// that height, gets the table's or layout's font in bold and a 0.3 line above. A second footer
// copies the first footer's height and font but gets no line.
void ReportDesigner::addRow(ReportRowPart part)
{
    if (!m_layout.table.present)
        return;
    const ReportCellRef cell = currentCell();
    ReportCellRef added{part, 0, std::max(0, cell.column)};
    applyLayout([&](ReportLayout& l) {
        QList<ReportRow>& rows = ReportRowsOf(l.table, part);
        ReportRow row;
        row.height = part == ReportRowPart::Header ? 6 : 5;
        // Set like its neighbour of the same kind, else like the data rows (a footer in bold).
        const QList<ReportRow>& like = rows.isEmpty() ? l.table.rowLayouts : rows;
        if (!like.isEmpty()) {
            row.height = like.first().height;
            row.font = like.first().font;
        }
        if (rows.isEmpty() && part != ReportRowPart::Data) {
            ReportFont bold = row.font.value_or(l.table.font.value_or(l.font));
            bold.bold = true;
            row.font = bold;
            if (part == ReportRowPart::Footer)
                row.lineAbove = 0.3;
            else
                row.lineBelow = 0.3;
        }
        // Below the chosen row of the same kind, else at the end of its kind.
        added.row = cell.isValid() && cell.part == part ? cell.row + 1 : static_cast<int>(rows.size());
        rows.insert(added.row, row);
        return true;
    });
    selectCell(added);
}

// The last data row is refused. Afterwards the row at the same index is chosen, or the last one of
// that kind, else the table's first row, keeping the column.
void ReportDesigner::on_pbRowRemove_clicked()
{
    const ReportCellRef cell = currentCell();
    if (!cell.isValid())
        return;
    if (cell.part == ReportRowPart::Data && m_layout.table.rowLayouts.size() == 1) {
        MessageDlg(QStringLiteral("Die Tabelle braucht mindestens eine Zeilenart für ihre Daten."), mtError, mbOK);
        return;
    }
    applyLayout([&](ReportLayout& l) {
        ReportRowsOf(l.table, cell.part).removeAt(cell.row);
        return true;
    });
    // The neighbour of the same kind, else the table's first row.
    const QList<ReportRow>& rows = ReportRowsOf(m_layout.table, cell.part);
    // value gives an invalid reference when the table has no rows left.
    ReportCellRef next = ReportTableRows(m_layout.table).value(0, ReportCellRef{});
    if (!rows.isEmpty())
        next = {cell.part, std::min(cell.row, static_cast<int>(rows.size()) - 1), -1};
    next.column = cell.column;
    selectCell(next);
}

void ReportDesigner::on_pbColumnAdd_clicked()
{
    if (!m_layout.table.present)
        return;
    const ReportCellRef cell = currentCell();
    // After the chosen column or at the end; e.g. after index 1 the new column gets index 2 and
    // the name "Spalte 3".
    const int at = cell.isValid() ? cell.column + 1 : static_cast<int>(m_layout.table.columns.size());
    bool inserted = false;
    // ReportInsertColumn returns false when there is no room up to the right margin; its result is
    // kept to tell that case apart.
    applyLayout([&](ReportLayout& l) { return inserted = ReportInsertColumn(l, at, QStringLiteral("Spalte %1").arg(at + 1)); });
    if (!inserted) {
        MessageDlg(QStringLiteral("Die Spalte kann nicht eingefügt werden, weil die Tabelle bis zum rechten Rand keinen Platz "
                                  "mehr hat. Schmalere Spalten oder Ränder schaffen Platz."),
                   mtError, mbOK);
        return;
    }
    const QList<ReportCellRef> rows = ReportTableRows(m_layout.table);
    ReportCellRef place = cell.isValid() ? cell : rows.value(0, ReportCellRef{});
    place.column = at;
    selectCell(place);
}

void ReportDesigner::on_pbColumnRemove_clicked()
{
    const ReportCellRef cell = currentCell();
    if (!cell.isValid())
        return;
    applyLayout([&](ReportLayout& l) { return ReportRemoveColumn(l, cell.column); });
    // The choice moves left when the last column went, e.g. removing index 3 of 4 columns chooses
    // index 2.
    selectCell({cell.part, cell.row, std::min(cell.column, static_cast<int>(m_layout.table.columns.size()) - 1)});
}

void ReportDesigner::moveColumn(int column, int by)
{
    const ReportCellRef cell = currentCell();
    // Swaps column left with left + 1, e.g. moving column 3 by -1 swaps columns 2 and 3; the
    // choice then follows the moved column.
    const int left = by < 0 ? column - 1 : column;
    bool moved = false;
    applyLayout([&](ReportLayout& l) { return moved = ReportSwapColumns(l, left); });
    if (!moved) {
        MessageDlg(QStringLiteral("Die Spalte kann nicht verschoben werden, weil eine Zelle über sie und ihre Nachbarspalte reicht."),
                   mtError, mbOK);
        return;
    }
    selectCell({cell.part, cell.row, column + by});
}

void ReportDesigner::on_pbColumnLeft_clicked()
{
    if (const ReportCellRef cell = currentCell(); cell.isValid() && cell.column > 0)
        moveColumn(cell.column, -1);
}

void ReportDesigner::on_pbColumnRight_clicked()
{
    if (const ReportCellRef cell = currentCell(); cell.isValid() && cell.column + 1 < m_layout.table.columns.size())
        moveColumn(cell.column, 1);
}

// Only numeric names are offered. ReportAddSum registers the sum with the table and returns the
// expression and format the footer cell shows, right-aligned.
void ReportDesigner::on_pbSum_clicked()
{
    const ReportCellRef cell = currentCell();
    if (!cell.isValid() || cell.part != ReportRowPart::Footer)
        return;
    QStringList fields;
    for (const ReportJob::DesignName& n : m_names)
        if (isNumber(n.kind))
            fields << n.name;
    ReportDesignerSum dialog(fields, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    applyLayout([&](ReportLayout& l) {
        const ReportSumCell sum = ReportAddSum(l.table, dialog.kind(), dialog.field(), dialog.condition());
        ReportCell& c = ReportCellForColumn(ReportRowsOf(l.table, cell.part)[cell.row], cell.column);
        c.value = ReportExpression::parse(sum.expression);
        c.format = sum.format;
        c.align = ReportAlign::Right;
        return true;
    });
}

// When the table tab opens with no cell chosen, the first data row's first cell is chosen, else
// the first listed row's.
void ReportDesigner::on_twSide_currentChanged(int)
{
    // The table's panel always works on a place: the first data row's first cell to begin with.
    if (ui->twSide->currentWidget() != ui->tabTable || m_showing || currentCell().isValid() || !m_layout.table.present
        || m_layout.table.columns.isEmpty())
        return;
    const QList<ReportCellRef> rows = ReportTableRows(m_layout.table);
    if (rows.isEmpty())
        return;
    ReportCellRef first = rows[0];
    for (const ReportCellRef& r : rows)
        if (r.part == ReportRowPart::Data) {
            first = r;
            break;
        }
    first.column = 0;
    m_canvas->setCell(first);
}

// Ignored while showProperties runs or with no object. The object is fetched after rememberState,
// which only appends a copy to m_undo.
void ReportDesigner::applyProperty(const std::function<void(ReportObject&)>& change)
{
    if (m_showing || !selectedObject())
        return;
    rememberState();
    change(*selectedObject());
    layoutChanged();
}

// The height is tried on a copy first; a page that no longer works is refused with its message and
// the box put back.
void ReportDesigner::applyBandHeight(ReportBandKind band, double height)
{
    if (m_showing || ReportBandOf(m_layout, band).height == height)
        return;
    ReportLayout changed = m_layout;
    ReportBandOf(changed, band).height = height;
    if (const QString problem = changed.pageProblem(); !problem.isEmpty()) {
        MessageDlg(QStringLiteral("Die Seite kann so nicht eingerichtet werden: %1.").arg(problem), mtError, mbOK);
        showProperties();
        return;
    }
    rememberState();
    ReportBandOf(m_layout, band).height = height;
    layoutChanged();
}

// New objects go into the selected object's band, else into the canvas's current band.
ReportBandKind ReportDesigner::targetBand()
{
    const ReportObjectRef& ref = m_canvas->selection();
    return ref.isValid() ? ref.band : m_canvas->currentBand();
}

void ReportDesigner::addObject(ReportObject object)
{
    const ReportBandKind band = targetBand();
    ReportBand& into = ReportBandOf(m_layout, band);
    // Names stay unique, since messages about the report name the object.
    QSet<QString> names;
    for (ReportBandKind b : kReportBands)
        for (const ReportObject& o : ReportBandOf(m_layout, b).objects)
            names.insert(o.name);
    const QString base = object.name;
    for (int n = 1; names.contains(object.name); ++n)
        object.name = QStringLiteral("%1 %2").arg(base).arg(n);
    // Below the selected object; the band grows to hold it.
    if (const ReportObject* s = selectedObject()) {
        object.x = s->x;
        object.y = std::max(0.0, s->y + s->height);
    }
    rememberState();
    // The band grows to the object's bottom, at least 1 mm for a zero-height line: y 10 and height
    // 0 make the band at least 11.
    into.height = std::max(into.height, object.y + std::max(object.height, 1.0));
    into.objects.append(object);
    // The new object is selected, so the next one added goes below it.
    m_canvas->setSelection({band, static_cast<int>(into.objects.size()) - 1});
    layoutChanged();
}

void ReportDesigner::on_pbAddText_clicked()
{
    ReportObject o = NewReportObject(ReportObject::Type::Text, QStringLiteral("Text"), 0, 0);
    o.value = ReportExpression::parse(ReportTextLiteral(QStringLiteral("Text")));
    addObject(o);
}

void ReportDesigner::on_pbAddLine_clicked()
{
    addObject(NewReportObject(ReportObject::Type::Line, QStringLiteral("Linie"), 0, 0));
}

void ReportDesigner::on_pbAddRect_clicked()
{
    addObject(NewReportObject(ReportObject::Type::Rect, QStringLiteral("Rechteck"), 0, 0));
}

void ReportDesigner::on_pbAddImage_clicked()
{
    const QString file = SelectFileDialog(this, {FileDialogRequest::OpenFile, QStringLiteral("Bild einfügen"),
                                                 QFileInfo(m_fileName).absolutePath(),
                                                 QStringLiteral("Bilder (*.png *.jpg *.jpeg *.bmp *.svg)")});
    if (file.isEmpty())
        return;
    ReportObject o = NewReportObject(ReportObject::Type::Image, QStringLiteral("Bild"), 0, 0);
    // Pictures beside the report are kept by their relative path, so the two move together.
    const QString relative = QFileInfo(m_fileName).absoluteDir().relativeFilePath(file);
    // A relative path starting with ".." lies outside the report's folder, so the absolute path is
    // stored; either way as a text literal.
    o.value = ReportExpression::parse(ReportTextLiteral(relative.startsWith(QStringLiteral("..")) ? file : relative));
    addObject(o);
}

// On the table tab the name goes into the chosen cell; otherwise it becomes a new text object
// named by the last dotted part, e.g. Kunde.Name gives Name.
void ReportDesigner::on_pbInsertName_clicked()
{
    const QTreeWidgetItem* item = ui->twNames->currentItem();
    if (!item)
        return;
    const ReportJob::DesignName& n = m_names[item->data(0, Qt::UserRole).toInt()];
    if (ui->twSide->currentWidget() == ui->tabTable) {
        // Into the chosen cell of the table.
        if (!currentCell().isValid())
            return;
        try {
            const ReportExpression e = ReportExpression::parse(n.name);
            const int column = currentCell().column;
            applyLayout([&](ReportLayout& l) {
                const ReportCellRef cell = currentCell();
                ReportCell& c = ReportCellForColumn(ReportRowsOf(l.table, cell.part)[cell.row], column);
                c.value = e;
                // Numbers stand right, their heading above them too.
                if (isNumber(n.kind)) {
                    c.align = ReportAlign::Right;
                    // The heading follows only when the first header row already has a cell for
                    // this column.
                    if (cell.part == ReportRowPart::Data && !l.table.headerRows.isEmpty()
                        && ReportCellIndex(l.table.headerRows.first(), column) >= 0)
                        ReportCellForColumn(l.table.headerRows.first(), column).align = ReportAlign::Right;
                }
                return true;
            });
        } catch (const EReportError& e) {
            MessageDlg(e.Message(), mtError, mbOK);
        }
        return;
    }
    ReportObject o = NewReportObject(ReportObject::Type::Text, n.name.section(u'.', -1), 0, 0);
    try {
        o.value = ReportExpression::parse(n.name);
    } catch (const EReportError& e) {
        MessageDlg(e.Message(), mtError, mbOK);
        return;
    }
    if (n.kind == ReportValueKind::Integer || n.kind == ReportValueKind::Numeric)
        o.align = ReportAlign::Right;
    addObject(o);
}

void ReportDesigner::on_twNames_itemDoubleClicked()
{
    on_pbInsertName_clicked();
}

// Undoable; the selection is cleared because the index no longer points at the deleted object.
void ReportDesigner::on_pbDelete_clicked()
{
    const ReportObjectRef ref = m_canvas->selection();
    if (!ref.isValid())
        return;
    rememberState();
    ReportBandOf(m_layout, ref.band).objects.removeAt(ref.index);
    m_canvas->setSelection({});
    layoutChanged();
}

// Restores the last remembered layout; there is no redo. The table cell stays chosen when it still
// exists in the restored table.
void ReportDesigner::on_pbUndo_clicked()
{
    if (m_undo.isEmpty())
        return;
    const ReportCellRef cell = currentCell();
    m_layout = m_undo.takeLast();
    m_canvas->setSelection({});
    if (cell.isValid() && cell.row < ReportRowsOf(m_layout.table, cell.part).size() && cell.column < m_layout.table.columns.size())
        m_canvas->setCell(cell);
    layoutChanged();
}

// A list layout is built from the names and the title, otherwise a blank layout; cancelling leaves
// layout as it was.
bool ReportDesigner::askNewLayout(ReportLayout& layout)
{
    ReportDesignerNew dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    layout = dialog.listChosen() ? SimpleListLayout(m_names, m_title) : BlankReportLayout();
    return true;
}

// The replaced layout goes onto the undo list, so New can be undone.
void ReportDesigner::on_pbNew_clicked()
{
    if (m_job.isDesignerActionProhibited(DesignerActionNew))
        return;
    ReportLayout layout;
    if (!askNewLayout(layout))
        return;
    rememberState();
    m_layout = layout;
    m_canvas->setSelection({});
    layoutChanged();
}

void ReportDesigner::on_pbSave_clicked()
{
    save();
}

void ReportDesigner::on_pbClose_clicked()
{
    reject();
}

void ReportDesigner::on_twPages_currentChanged(int index)
{
    if (ui->twPages->widget(index) == ui->tabPreview)
        showPreview();
}

void ReportDesigner::showPreview()
{
    // A new preview is built each time the tab opens, from the layout as it stands.
    delete m_preview;
    m_preview = nullptr;
    try {
        // The job gets the unsaved layout for the sample run; ShowReportDesigner sets it to the
        // saved one afterwards.
        m_job.setLayout(m_layout, m_fileName);
        ReportDocument document = m_job.runDesignSample();
        if (document.title.isEmpty())
            document.title = m_title;
        // In a scroll area: the preview's tool row never widens the designer past the screen.
        auto* preview = new ReportPreview(document, &m_job, ui->saPreviewContents);
        // As a plain widget the preview sits inside the panel instead of opening its own window;
        // its close button is hidden because the designer closes itself.
        preview->setWindowFlags(Qt::Widget);
        if (auto* close = preview->findChild<QPushButton*>(QStringLiteral("pbClose")))
            close->hide();
        ui->previewLayout->addWidget(preview);
        preview->show();
        m_preview = preview;
        ui->lbPreviewError->hide();
    } catch (const std::exception& e) {
        // Any failure while building the preview shows its text in the panel instead of a preview.
        ui->lbPreviewError->setText(exceptionText(e));
        ui->lbPreviewError->show();
    }
    // The samples again, for the names list and the drawn page.
    loadNames();
    m_canvas->refresh();
}

// Returns false when the report could not be opened or a new layout was cancelled. Afterwards the
// job gets the last saved layout; unsaved edits declined on close are not passed on.
bool ShowReportDesigner(QWidget* parent, ReportJob& job, const QString& title, const QString& fileName)
{
    ReportDesigner designer(job, title, fileName, parent);
    if (!designer.openReport())
        return false;
    designer.exec();
    job.setLayout(designer.savedLayout(), fileName);
    return true;
}
