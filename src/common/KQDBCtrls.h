#pragma once
// Navigator buttons: each performs one navigator action on its data source's
// data set and enables itself from that data set's state. The button's own
// clicked() handlers (connected by the form, e.g. on_<name>_clicked) run after
// the action; when the action raises, the exception leaves the click and they
// do not run.
#include "BitBtn.h"
#include "DBTables.h"

#include <QPointer>
#include <functional>
#include <QToolButton>

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
enum TKQDBButtonStyle { bsCustom, bsStandard, bsColor1, bsColor2 };
enum TKQDBButtonAlign { alStandard, alLeft };

// Texts and glyphs of the kinds.
QString KQDBButtonCaption(TNavigateBtn kind);   // "Erster", ...
QString KQDBButtonHint(TNavigateBtn kind);      // "Erster Datensatz", ...
QString KQDBKindName(TNavigateBtn kind);        // "FIRST", ...
QString KQDBStylePrefix(TKQDBButtonStyle style); // "STDDBN_", "KQ1DBN_", "KQ2DBN_"; "" for bsCustom
// The glyph of a resource name ("KQ1DBN_DELETE"): two 16x16 images side by side,
// normal and disabled; null for an unknown name.
QPixmap KQDBGlyph(const QString& resourceName);

// Link of a button to its data source; evaluates the enabled state.
class TKQDBButtonLink : public QObject {
    Q_OBJECT
public:
    explicit TKQDBButtonLink(QWidget* button);

    TDataSource* DataSource() const { return m_source; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    bool Active() const;     // linked, data source enabled, data set open
    bool Editing() const;

    TNavigateBtn Kind = nbPost;
    bool ButtonEnabled = true;
    bool ConfirmDelete = true;
    bool Allowed = true;     // the data set allows the action
    // Asked before the action; false leaves it out (the form's own handlers still run).
    std::function<bool()> BeforeAction;

    void EvaluateNavigation();
    void EvaluateEditing();
    void Apply();            // button enabled := ButtonEnabled and Allowed
    // Runs the kind's action (delete after confirmation) when the data set is not inactive.
    void Execute();

private:
    QWidget* m_button;
    QPointer<TDataSource> m_source;
    QList<QMetaObject::Connection> m_conns;
};

class TKQDBBitBtn : public TBitBtn {
    Q_OBJECT
public:
    explicit TKQDBBitBtn(QWidget* parent = nullptr);

    TNavigateBtn ButtonKind() const { return m_link->Kind; }
    void SetButtonKind(TNavigateBtn kind);
    TKQDBButtonStyle ButtonStyle() const { return m_style; }
    void SetButtonStyle(TKQDBButtonStyle style);
    TKQDBButtonAlign ButtonAlign() const { return m_align; }
    void SetButtonAlign(TKQDBButtonAlign align);
    bool ButtonEnabled() const { return m_link->ButtonEnabled; }
    void SetButtonEnabled(bool v);
    bool ConfirmDelete() const { return m_link->ConfirmDelete; }
    void SetConfirmDelete(bool v) { m_link->ConfirmDelete = v; }
    TDataSource* DataSource() const { return m_link->DataSource(); }
    void SetDataSource(TDataSource* source);
    // A check before the action: false leaves the action out.
    void SetBeforeAction(std::function<bool()> check) { m_link->BeforeAction = std::move(check); }

    // Applies the caption and hint defaults once the name and texts are set
    // (runs by itself when the button is first polished).
    void Loaded();

protected:
    bool event(QEvent* e) override;

private:
    void ApplyAppearance();
    TKQDBButtonLink* m_link;
    TKQDBButtonStyle m_style = bsColor1;
    TKQDBButtonAlign m_align = alStandard;
    bool m_loaded = false;
};

class TKQDBSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TKQDBSpeedButton(QWidget* parent = nullptr);

    TNavigateBtn ButtonKind() const { return m_link->Kind; }
    void SetButtonKind(TNavigateBtn kind);
    TKQDBButtonStyle ButtonStyle() const { return m_style; }
    void SetButtonStyle(TKQDBButtonStyle style);
    bool ButtonEnabled() const { return m_link->ButtonEnabled; }
    void SetButtonEnabled(bool v);
    bool ConfirmDelete() const { return m_link->ConfirmDelete; }
    void SetConfirmDelete(bool v) { m_link->ConfirmDelete = v; }
    TDataSource* DataSource() const { return m_link->DataSource(); }
    void SetDataSource(TDataSource* source);

    // The glyph as set (two images side by side) and its image count.
    const QPixmap& Glyph() const { return m_glyph; }
    void SetGlyph(const QPixmap& glyph, int numGlyphs = 1);
    int NumGlyphs() const { return m_numGlyphs; }

    void Loaded();

protected:
    bool event(QEvent* e) override;

private:
    void ApplyAppearance();
    TKQDBButtonLink* m_link;
    TKQDBButtonStyle m_style = bsColor1;
    QPixmap m_glyph;
    int m_numGlyphs = 1;
    bool m_loaded = false;
};
