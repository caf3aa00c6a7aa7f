#include "ReportDesigner.h"
#include "ui_ReportDesigner.h"

#include "Dialogs.h"
#include "ReportDesignCanvas.h"
#include "ReportDesignerNew.h"
#include "ReportError.h"
#include "ReportJob.h"
#include "ReportPreview.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

namespace {

constexpr int kUndoSteps = 100;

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

QString exceptionText(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

ReportDesigner::ReportDesigner(ReportJob& job, const QString& title, const QString& fileName, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReportDesigner>()), m_job(job), m_title(title), m_fileName(fileName)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Report-Designer: %1").arg(title));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    m_canvas = new ReportDesignCanvas(m_layout, [this] { return ReportDesignPage(m_layout, m_job, m_fileName); });
    ui->saDesign->setWidget(m_canvas);
    ui->splitter->setStretchFactor(0, 1);
    ui->splitter->setStretchFactor(1, 0);
    ui->pbNew->setVisible(!m_job.isDesignerActionProhibited(DesignerActionNew));

    connect(m_canvas, &ReportDesignCanvas::selectionChanged, this, &ReportDesigner::showProperties);
    connect(m_canvas, &ReportDesignCanvas::aboutToChange, this, &ReportDesigner::rememberState);
    connect(m_canvas, &ReportDesignCanvas::objectChanged, this, [this] {
        showProperties();
        updateButtons();
    });

    connect(ui->edName, &QLineEdit::editingFinished, this, [this] {
        const QString name = ui->edName->text().trimmed();
        if (const ReportObject* o = selectedObject(); o && o->name != name)
            applyProperty([&](ReportObject& obj) { obj.name = name; });
    });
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
    connect(ui->cbAlign, &QComboBox::currentIndexChanged, this, [this](int index) {
        applyProperty([index](ReportObject& obj) { obj.align = static_cast<ReportAlign>(index); });
    });
    const std::pair<QDoubleSpinBox*, ReportBandKind> bandSpins[] = {
        {ui->sbHeaderHeight, ReportBandKind::PageHeader}, {ui->sbTitleHeight, ReportBandKind::Title},
        {ui->sbSummaryHeight, ReportBandKind::Summary}, {ui->sbFooterHeight, ReportBandKind::PageFooter}};
    for (const auto& [spin, band] : bandSpins)
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, band = band](double v) { applyBandHeight(band, v); });
}

ReportDesigner::~ReportDesigner() = default;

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
        m_savedBytes = m_layout.toBytes();
    } else {
        ReportLayout layout = BlankReportLayout();
        if (m_job.options().wizFileNew && !askNewLayout(layout))
            return false;
        m_layout = layout;
        m_saved = m_layout;
        m_savedBytes.clear();  // nothing is written yet
    }
    m_undo.clear();
    m_canvas->setSelection({});
    layoutChanged();
    return true;
}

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
    if (ui->twNames->topLevelItemCount() > 0)
        ui->twNames->setCurrentItem(ui->twNames->topLevelItem(0));
}

bool ReportDesigner::isModified() const
{
    return m_layout.toBytes() != m_savedBytes;
}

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

ReportObject* ReportDesigner::selectedObject()
{
    const ReportObjectRef& ref = m_canvas->selection();
    if (!ref.isValid())
        return nullptr;
    ReportBand& band = ReportBandOf(m_layout, ref.band);
    return ref.index < band.objects.size() ? &band.objects[ref.index] : nullptr;
}

void ReportDesigner::rememberState()
{
    m_undo.append(m_layout);
    if (m_undo.size() > kUndoSteps)
        m_undo.removeFirst();
    updateButtons();
}

void ReportDesigner::layoutChanged()
{
    m_canvas->refresh();
    showProperties();
    updateButtons();
}

void ReportDesigner::updateButtons()
{
    ui->pbUndo->setEnabled(!m_undo.isEmpty());
    ui->pbDelete->setEnabled(m_canvas->selection().isValid());
    ui->pbSave->setEnabled(isModified());
    ui->pbInsertName->setEnabled(ui->twNames->currentItem() != nullptr);
}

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
        const ReportFont font = o->font.value_or(m_layout.font);
        ui->sbFontSize->setValue(font.size);
        ui->cbBold->setChecked(font.bold);
        ui->cbItalic->setChecked(font.italic);
        ui->cbAlign->setCurrentIndex(static_cast<int>(o->align));
        ui->cbWrap->setChecked(o->wrap);
    } else {
        ui->lbObjectInfo->setText(m_canvas->tableSelected()
                                      ? QStringLiteral("Tabelle „%1“: mit der Maus verschieben, Spalten an ihrem Rand verbreitern").arg(m_layout.table.name)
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
    ui->sbHeaderHeight->setValue(m_layout.pageHeader.height);
    ui->sbTitleHeight->setValue(m_layout.title.height);
    ui->sbSummaryHeight->setValue(m_layout.summary.height);
    ui->sbFooterHeight->setValue(m_layout.pageFooter.height);
    m_showing = false;
}

void ReportDesigner::applyProperty(const std::function<void(ReportObject&)>& change)
{
    if (m_showing || !selectedObject())
        return;
    rememberState();
    change(*selectedObject());
    layoutChanged();
}

void ReportDesigner::applyBandHeight(ReportBandKind band, double height)
{
    if (m_showing || ReportBandOf(m_layout, band).height == height)
        return;
    rememberState();
    ReportBandOf(m_layout, band).height = height;
    layoutChanged();
}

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
    into.height = std::max(into.height, object.y + std::max(object.height, 1.0));
    into.objects.append(object);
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
    o.value = ReportExpression::parse(ReportTextLiteral(relative.startsWith(QStringLiteral("..")) ? file : relative));
    addObject(o);
}

void ReportDesigner::on_pbInsertName_clicked()
{
    const QTreeWidgetItem* item = ui->twNames->currentItem();
    if (!item)
        return;
    const ReportJob::DesignName& n = m_names[item->data(0, Qt::UserRole).toInt()];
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

void ReportDesigner::on_pbUndo_clicked()
{
    if (m_undo.isEmpty())
        return;
    m_layout = m_undo.takeLast();
    m_canvas->setSelection({});
    layoutChanged();
}

bool ReportDesigner::askNewLayout(ReportLayout& layout)
{
    ReportDesignerNew dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    layout = dialog.listChosen() ? SimpleListLayout(m_names, m_title) : BlankReportLayout();
    return true;
}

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
    delete m_preview;
    m_preview = nullptr;
    try {
        m_job.setLayout(m_layout, m_fileName);
        ReportDocument document = m_job.runDesignSample();
        if (document.title.isEmpty())
            document.title = m_title;
        auto* preview = new ReportPreview(document, &m_job, ui->tabPreview);
        preview->setWindowFlags(Qt::Widget);
        if (auto* close = preview->findChild<QPushButton*>(QStringLiteral("pbClose")))
            close->hide();
        ui->previewLayout->addWidget(preview);
        preview->show();
        m_preview = preview;
        ui->lbPreviewError->hide();
    } catch (const std::exception& e) {
        ui->lbPreviewError->setText(exceptionText(e));
        ui->lbPreviewError->show();
    }
    // The samples again, for the names list and the drawn page.
    loadNames();
    m_canvas->refresh();
}

bool ShowReportDesigner(QWidget* parent, ReportJob& job, const QString& title, const QString& fileName)
{
    ReportDesigner designer(job, title, fileName, parent);
    if (!designer.openReport())
        return false;
    designer.exec();
    job.setLayout(designer.savedLayout(), fileName);
    return true;
}
