/*
 * Implements navigator buttons: a bit button and a tool button each own a TKQDBButtonLink. The
 * link watches a data source, decides from the data set's state whether the button's kind is
 * allowed, and on click runs that kind's data-set action. Glyphs are painted on demand: a style
 * prefix plus a kind name is resolved to a colour and a kind, drawn as a normal and an embossed
 * disabled image, and cached by name. Each change of kind, enabled flag or data source
 * re-evaluates navigation and editing state, and the first polish applies the caption and hint
 * defaults.
 */
#include "KQDBCtrls.h"

#include "DBTables.h"
#include "Dialogs.h"

#include <QEvent>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

struct KindInfo {
    const char* name;
    const char* caption;
    const char* hint;
};

// One row per TNavigateBtn, indexed by the enum's value, so the row order must follow the enum
// from nbFirst to nbRefresh.
const KindInfo kKinds[] = {
    {"FIRST", "Erster", "Erster Datensatz"},
    {"PRIOR", "Vorheriger", "Vorheriger Datensatz"},
    {"NEXT", "Nächster", "Nächster Datensatz"},
    {"LAST", "Letzter", "Letzter Datensatz"},
    {"INSERT", "Einfügen", "Datensatz einfügen"},
    {"DELETE", "Löschen", "Datensatz löschen"},
    {"EDIT", "Bearbeiten", "Datensatz bearbeiten"},
    {"POST", "Speichern", "Übernehmen"},
    {"CANCEL", "Abbrechen", "Bearbeiten abbrechen"},
    {"REFRESH", "Aktualisieren", "Daten aktualisieren"},
};

// There is no range check: kind must be one of the ten enum values.
const KindInfo& Info(TNavigateBtn kind) { return kKinds[static_cast<int>(kind)]; }

// Draws one 16x16 image of a kind in the given colour.
void DrawKind(QPainter& p, int kind, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // A triangle 6 wide and 10 high starting at x, pointing left or right; e.g. nbFirst's bar
    // covers x 3 to 5 and its triangle x 6 to 12.
    auto triangle = [&](bool left, qreal x) {
        QPainterPath path;
        if (left) {
            path.moveTo(x + 6, 3);
            path.lineTo(x, 8);
            path.lineTo(x + 6, 13);
        } else {
            path.moveTo(x, 3);
            path.lineTo(x + 6, 8);
            path.lineTo(x, 13);
        }
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (static_cast<TNavigateBtn>(kind)) {
    case nbFirst:
        p.drawRect(QRectF(3, 3, 2, 10));
        triangle(true, 6);
        break;
    case nbPrior:
        triangle(true, 5);
        break;
    case nbNext:
        triangle(false, 5);
        break;
    case nbLast:
        triangle(false, 4);
        p.drawRect(QRectF(11, 3, 2, 10));
        break;
    case nbInsert:
        p.drawRect(QRectF(3, 7, 10, 2));
        p.drawRect(QRectF(7, 3, 2, 10));
        break;
    case nbDelete:
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case nbEdit: {
        // a pencil from its tip at the lower left up to the right
        QPainterPath pencil;
        pencil.moveTo(2.5, 13.5);
        pencil.lineTo(3.5, 9.5);
        pencil.lineTo(10, 3);
        pencil.lineTo(13, 6);
        pencil.lineTo(6.5, 12.5);
        pencil.closeSubpath();
        p.drawPath(pencil);
        break;
    }
    case nbPost: {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(6.5, 12), QPointF(13, 4)}));
        break;
    }
    case nbCancel:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case nbRefresh: {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap));
        // Qt angles are given in sixteenths of a degree: the arc starts at 60 degrees and runs 270
        // degrees, leaving a gap at the upper right where the arrow head is drawn.
        p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPainterPath head;
        head.moveTo(9, 1.5);
        head.lineTo(13.5, 3.5);
        head.lineTo(9.5, 6.5);
        head.closeSubpath();
        p.drawPath(head);
        break;
    }
    }
}

QPixmap DrawGlyph(int kind, const QColor& color)
{
    // 32x16: the normal image fills the left half and the disabled image the right half, which
    // matches the image count of 2 used by IconOf and the buttons.
    QPixmap pm(32, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    DrawKind(p, kind, color);
    // disabled image: embossed grey
    p.translate(17, 1);
    DrawKind(p, kind, Qt::white);
    p.translate(-1, -1);
    DrawKind(p, kind, QColor(128, 128, 128));
    return pm;
}

QIcon IconOf(const QPixmap& glyph, int numGlyphs)
{
    QIcon icon;
    if (glyph.isNull()) return icon;
    // Each image is width / numGlyphs wide, e.g. 32 / 2 = 16. A count of 0 or less counts as one
    // image, and only a count above one adds a disabled image.
    const int w = glyph.width() / std::max(1, numGlyphs);
    icon.addPixmap(glyph.copy(0, 0, w, glyph.height()), QIcon::Normal);
    if (numGlyphs > 1) icon.addPixmap(glyph.copy(w, 0, w, glyph.height()), QIcon::Disabled);
    return icon;
}

bool IsDefaultCaption(const QAbstractButton* b)
{
    // A caption that is empty or equal to the object name counts as not set by the form, so the
    // kind's caption may replace it.
    return b->text().isEmpty() || b->text() == b->objectName();
}

} // namespace

QString KQDBButtonCaption(TNavigateBtn kind) { return QString::fromUtf8(Info(kind).caption); }
QString KQDBButtonHint(TNavigateBtn kind) { return QString::fromUtf8(Info(kind).hint); }
QString KQDBKindName(TNavigateBtn kind) { return QString::fromLatin1(Info(kind).name); }

QString KQDBStylePrefix(TKQDBButtonStyle style)
{
    switch (style) {
    case bsStandard: return QStringLiteral("STDDBN_");
    case bsColor1: return QStringLiteral("KQ1DBN_");
    case bsColor2: return QStringLiteral("KQ2DBN_");
    case bsCustom: break;
    }
    // bsCustom gets an empty prefix, so no built-in glyph name is formed for it.
    return QString();
}

QPixmap KQDBGlyph(const QString& resourceName)
{
    // The cache is keyed by resource name. Unknown names are stored too, as a null pixmap, so they
    // are not resolved again.
    static QHash<QString, QPixmap> cache;
    auto it = cache.constFind(resourceName);
    if (it != cache.constEnd()) return *it;
    static const struct {
        TKQDBButtonStyle style;
        QColor color;
    } styles[] = {{bsStandard, QColor(0, 0, 0)}, {bsColor1, QColor(24, 82, 180)}, {bsColor2, QColor(30, 130, 70)}};
    QPixmap result;
    for (const auto& s : styles) {
        const QString prefix = KQDBStylePrefix(s.style);
        // The name must start with a known prefix, and the rest must equal a kind name exactly;
        // e.g. "KQ1DBN_DELETE" draws nbDelete in bsColor1's colour.
        if (!resourceName.startsWith(prefix)) continue;
        const QString kindName = resourceName.mid(prefix.size());
        for (int k = 0; k <= nbRefresh; ++k)
            if (kindName == QLatin1String(kKinds[k].name)) result = DrawGlyph(k, s.color);
    }
    cache.insert(resourceName, result);
    return result;
}

// ---------------------------------------------------------------- link

TKQDBButtonLink::TKQDBButtonLink(QWidget* button) : QObject(button), m_button(button) {}

void TKQDBButtonLink::SetDataSource(TDataSource* source)
{
    // Old connections are dropped first, so a button never follows two sources.
    for (const auto& c : std::as_const(m_conns)) disconnect(c);
    m_conns.clear();
    m_source = source;
    if (source) {
        m_conns << connect(source, &TDataSource::stateChanged, this, [this] {
            EvaluateNavigation();
            EvaluateEditing();
        });
        // Only a dataChanged without a field re-evaluates navigation; a change of a single field
        // leaves it alone.
        m_conns << connect(source, &TDataSource::dataChanged, this, [this](TField* field) {
            if (!field) EvaluateNavigation();
        });
        // When the source goes away the link disconnects, and both evaluations run without a
        // source, which leaves every kind disallowed and the button disabled.
        m_conns << connect(source, &QObject::destroyed, this, [this] {
            SetDataSource(nullptr);
            EvaluateNavigation();
            EvaluateEditing();
        });
    }
}

TDataSet* TKQDBButtonLink::DataSet() const { return m_source ? m_source->DataSet() : nullptr; }

bool TKQDBButtonLink::Active() const { return m_source && m_source->State() != dsInactive; }

bool TKQDBButtonLink::Editing() const
{
    return Active() && (m_source->State() == dsEdit || m_source->State() == dsInsert);
}

void TKQDBButtonLink::EvaluateNavigation()
{
    // Navigation kinds need an active set that is away from the edge they move to: while Bof is
    // set, First and Prior are disabled. Delete also needs a modifiable set that is not empty,
    // i.e. not Bof and Eof at once.
    const bool a = ButtonEnabled && Active();
    TDataSet* ds = DataSet();
    switch (Kind) {
    case nbFirst:
    case nbPrior:
        Allowed = a && !ds->Bof();
        break;
    case nbNext:
    case nbLast:
        Allowed = a && !ds->Eof();
        break;
    case nbDelete:
        Allowed = a && ds->CanModify() && !(ds->Bof() && ds->Eof());
        break;
    // Editing kinds are left to EvaluateEditing, so Allowed keeps the value that EvaluateEditing
    // last set.
    default:
        break;
    }
    Apply();
}

void TKQDBButtonLink::EvaluateEditing()
{
    // Edit is allowed only outside edit and insert state, and Post and Cancel only inside it;
    // Insert and Refresh need only an active, modifiable set.
    const bool m = ButtonEnabled && Active() && DataSet()->CanModify();
    switch (Kind) {
    case nbInsert:
    case nbRefresh:
        Allowed = m;
        break;
    case nbEdit:
        Allowed = m && !Editing();
        break;
    case nbPost:
    case nbCancel:
        Allowed = m && Editing();
        break;
    default:
        break;
    }
    Apply();
}

void TKQDBButtonLink::Apply() { m_button->setEnabled(ButtonEnabled && Allowed); }

void TKQDBButtonLink::Execute()
{
    if (!Active()) return;
    if (BeforeAction && !BeforeAction()) return;
    TDataSet* ds = DataSet();
    switch (Kind) {
    case nbFirst: ds->First(); break;
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    case nbLast: ds->Last(); break;
    case nbInsert: ds->Insert(); break;
    case nbDelete:
        // The confirmation defaults to Cancel; any answer other than Cancel deletes.
        if (!ConfirmDelete || MessageDlg(QStringLiteral("Datensatz löschen?"), mtConfirmation, mbOKCancel, 0, mbCancel) != mrCancel)
            ds->Delete();
        break;
    case nbEdit: ds->Edit(); break;
    case nbPost: ds->Post(); break;
    case nbCancel: ds->Cancel(); break;
    case nbRefresh: ds->Refresh(); break;
    }
}

// ---------------------------------------------------------------- bit button

TKQDBBitBtn::TKQDBBitBtn(QWidget* parent) : TBitBtn(parent), m_link(new TKQDBButtonLink(this))
{
    // first connection: the action runs before the form's own clicked() handlers
    connect(this, &QAbstractButton::clicked, this, [this] { m_link->Execute(); });
    // Both evaluations run at construction, so a button without a data source starts disabled.
    ApplyAppearance();
    m_link->EvaluateNavigation();
    m_link->EvaluateEditing();
}

void TKQDBBitBtn::ApplyAppearance()
{
    if (m_style != bsCustom) {
        // The glyph is found by resource name; e.g. style bsColor1 and kind nbDelete give
        // "KQ1DBN_DELETE".
        const QPixmap glyph = KQDBGlyph(KQDBStylePrefix(m_style) + KQDBKindName(m_link->Kind));
        SetGlyph(glyph, 2);
        setIcon(IconOf(glyph, 2));
        setIconSize(QSize(16, 16));
        if (IsDefaultCaption(this)) setText(KQDBButtonCaption(m_link->Kind));
        if (toolTip().isEmpty() && !objectName().isEmpty()) setToolTip(KQDBButtonHint(m_link->Kind));
    }
    if (m_align == alLeft) {
        int margin = 8, spacing = 4;
        if (!Glyph().isNull()) {
            // Left alignment uses margin 8 and spacing 4, each widened by half of what one glyph
            // image falls short of 16 pixels; the built-in 32-wide glyph of two images is exactly
            // 16 wide and adds nothing.
            const int d = (16 - static_cast<int>(std::lround(static_cast<double>(Glyph().width()) / NumGlyphs()))) / 2;
            margin += d;
            spacing += d;
        }
        SetMargin(margin);
        SetSpacing(spacing);
    } else {
        SetMargin(-1);
        SetSpacing(4);
    }
}

void TKQDBBitBtn::SetButtonKind(TNavigateBtn kind)
{
    // A caption still equal to the old kind's default is reset to the object name, so
    // IsDefaultCaption lets the new kind's caption replace it.
    if (text() == KQDBButtonCaption(m_link->Kind)) setText(objectName());
    m_link->Kind = kind;
    ApplyAppearance();
    m_link->EvaluateNavigation();
    m_link->EvaluateEditing();
}

void TKQDBBitBtn::SetButtonStyle(TKQDBButtonStyle style)
{
    // The style affects only the appearance, so the enabled state is not re-evaluated here.
    m_style = style;
    ApplyAppearance();
}

void TKQDBBitBtn::SetButtonAlign(TKQDBButtonAlign align)
{
    m_align = align;
    ApplyAppearance();
}

void TKQDBBitBtn::SetButtonEnabled(bool v)
{
    m_link->ButtonEnabled = v;
    m_link->EvaluateNavigation();
    m_link->EvaluateEditing();
}

void TKQDBBitBtn::SetDataSource(TDataSource* source)
{
    m_link->SetDataSource(source);
    m_link->EvaluateNavigation();
    m_link->EvaluateEditing();
}

void TKQDBBitBtn::Loaded()
{
    m_loaded = true;
    ApplyAppearance();
    m_link->EvaluateNavigation();
    m_link->EvaluateEditing();
}

bool TKQDBBitBtn::event(QEvent* e)
{
    // Qt sends Polish before the button is first shown; m_loaded makes Loaded run once, on the
    // first polish only.
    if (e->type() == QEvent::Polish && !m_loaded) Loaded();
    return TBitBtn::event(e);
}

// ---------------------------------------------------------------- speed button

TKQDBSpeedButton::TKQDBSpeedButton(QWidget* parent) : QToolButton(parent), m_link(new TKQDBButtonLink(this))
{
    // A flat, icon-only 16x16 tool button; unlike the bit button it gets no caption, only the
    // glyph and the hint.
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(16, 16));
    connect(this, &QAbstractButton::clicked, this, [this] { m_link->Execute(); });
    ApplyAppearance();
    m_link->EvaluateNavigation();
    m_link->EvaluateEditing();
}

void TKQDBSpeedButton::SetGlyph(const QPixmap& glyph, int numGlyphs)
{
    m_glyph = glyph;
    // A count below 1 is stored as 1, so IconOf and NumGlyphs always see a positive count.
    m_numGlyphs = std::max(1, numGlyphs);
    setIcon(IconOf(glyph, m_numGlyphs));
}

void TKQDBSpeedButton::ApplyAppearance()
{
    // bsCustom keeps the glyph and hint that the form set.
    if (m_style == bsCustom) return;
    SetGlyph(KQDBGlyph(KQDBStylePrefix(m_style) + KQDBKindName(m_link->Kind)), 2);
    if (toolTip().isEmpty() && !objectName().isEmpty()) setToolTip(KQDBButtonHint(m_link->Kind));
}

void TKQDBSpeedButton::SetButtonKind(TNavigateBtn kind)
{
    m_link->Kind = kind;
    ApplyAppearance();
    m_link->EvaluateNavigation();
    m_link->EvaluateEditing();
}

void TKQDBSpeedButton::SetButtonStyle(TKQDBButtonStyle style)
{
    m_style = style;
    ApplyAppearance();
}

void TKQDBSpeedButton::SetButtonEnabled(bool v)
{
    m_link->ButtonEnabled = v;
    m_link->EvaluateNavigation();
    m_link->EvaluateEditing();
}

void TKQDBSpeedButton::SetDataSource(TDataSource* source)
{
    m_link->SetDataSource(source);
    m_link->EvaluateNavigation();
    m_link->EvaluateEditing();
}

void TKQDBSpeedButton::Loaded()
{
    m_loaded = true;
    ApplyAppearance();
    m_link->EvaluateNavigation();
    m_link->EvaluateEditing();
}

bool TKQDBSpeedButton::event(QEvent* e)
{
    if (e->type() == QEvent::Polish && !m_loaded) Loaded();
    return QToolButton::event(e);
}
