#pragma once
// Data-aware controls: each is bound to one field of a data source's data set
// (DataSource + DataField), shows the current record, follows the data set's
// state and writes its value back to the field when it loses the focus or
// before a post. Typing starts editing when the data source's AutoEdit allows it.
// Display formats, maximum lengths and read-only flags come from the field.
#include "DBTables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>

class TDataSetModel;
class QButtonGroup;
class QGridLayout;

// ---------------------------------------------------------------- field link

// The link of one control to one field of a data source.
class TFieldDataLink : public QObject {
    Q_OBJECT
public:
    explicit TFieldDataLink(QObject* owner = nullptr);

    TDataSource* DataSource() const { return m_source; }
    void SetDataSource(TDataSource* source);
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);

    TDataSet* DataSet() const;
    TField* Field() const;      // null while inactive or when the data set lacks the field
    bool Active() const;        // data source enabled, data set open
    bool Editing() const;       // data set in edit or insert
    bool CanModify() const;     // the field may be written (field, data set and link)
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v);   // the control's own switch

    // Puts the data set into edit (AutoEdit); false when that is not allowed.
    // Raises what the data set raises (a record locked by another user).
    bool Edit();
    // The control's value differs from the field since the last load.
    void Modified() { m_modified = true; }
    bool IsModified() const { return m_modified; }
    // Loads the field's value into the control again (drops pending input).
    void Reset();
    // Writes pending input to the field (OnUpdateData), when there is any.
    void UpdateRecord();

    std::function<void()> OnDataChange;    // load the field's value into the control
    std::function<void()> OnUpdateData;    // write the control's value to the field
    std::function<void()> OnStateChange;   // active or editing state changed

private:
    void SourceStateChanged();
    void SourceDataChanged(TField* field);
    void SourceUpdateData();
    QPointer<TDataSource> m_source;
    QString m_fieldName;
    bool m_readOnly = false;
    bool m_modified = false;
    bool m_inEdit = false;
    bool m_inUpdate = false;
    QList<QMetaObject::Connection> m_conns;
};

// ---------------------------------------------------------------- binding

// What every bound control offers: its data source, its field and its own read-only switch.
class TDataAware {
public:
    explicit TDataAware(TFieldDataLink* link) : m_link(link) {}
    TDataSource* DataSource() const { return m_link->DataSource(); }
    void SetDataSource(TDataSource* source) { m_link->SetDataSource(source); }
    QString DataField() const { return m_link->FieldName(); }
    void SetDataField(const QString& name) { m_link->SetFieldName(name); }
    TField* Field() const { return m_link->Field(); }
    bool ReadOnly() const { return m_link->ReadOnly(); }
    void SetReadOnly(bool v) { m_link->SetReadOnly(v); }
    TFieldDataLink* DataLink() const { return m_link; }

protected:
    TFieldDataLink* m_link; // owned by the control (a child QObject)
};

// ---------------------------------------------------------------- edit

class TDBEdit : public QLineEdit, public TDataAware {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Load();
    void Store();
    void UserEdited();
    bool m_loading = false;
};

// ---------------------------------------------------------------- memo

class TDBMemo : public QPlainTextEdit, public TDataAware {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent = nullptr);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Load();
    void Store();
    bool m_loading = false;
};

// ---------------------------------------------------------------- check box

// Bound to a Boolean field; a null value shows unchecked. A click writes at once.
class TDBCheckBox : public QCheckBox, public TDataAware {
    Q_OBJECT
public:
    explicit TDBCheckBox(QWidget* parent = nullptr);

protected:
    void nextCheckState() override;

private:
    void Load();
};

// ---------------------------------------------------------------- radio group

// A group of radio buttons; item i stands for Values[i] (the item text when
// Values has no entry for it). Choosing an item writes at once; no match: no item.
class TDBRadioGroup : public QGroupBox, public TDataAware {
    Q_OBJECT
public:
    explicit TDBRadioGroup(QWidget* parent = nullptr);

    QStringList Items() const { return m_items; }
    void SetItems(const QStringList& items);
    QStringList Values() const { return m_values; }
    void SetValues(const QStringList& values);
    int Columns() const { return m_columns; }
    void SetColumns(int columns);
    int ItemIndex() const;
    void SetItemIndex(int index);   // shows only; does not write the field
    QString Value() const;          // value of the chosen item, "" for none

signals:
    void changed();                 // the user chose another item (after the field was written)

private:
    void Load();
    void Rebuild();
    void Clicked(int index);
    QStringList m_items, m_values;
    int m_columns = 1;
    QButtonGroup* m_group;
    QGridLayout* m_layout;
    bool m_loading = false;
};

// ---------------------------------------------------------------- combo box

// A combo box whose text is the field's value: drop-down (editable text) or
// drop-down list (only the items).
class TDBComboBox : public QComboBox, public TDataAware {
    Q_OBJECT
public:
    enum TComboStyle { csDropDown, csDropDownList };
    explicit TDBComboBox(QWidget* parent = nullptr);

    QStringList Items() const;
    void SetItems(const QStringList& items);
    TComboStyle Style() const { return m_style; }
    void SetStyle(TComboStyle style);

signals:
    void changed();                 // the user chose an item or typed

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Load();
    void Store();
    void Chosen(int index);
    void TextEdited();
    TComboStyle m_style = csDropDown;
    bool m_loading = false;
};

// ---------------------------------------------------------------- lookup combo

// Choice of a row of a list data set: KeyField of the list is written to the
// bound field (DataField); ListField ("Name" or "Name;Vorname") is shown, the
// field at ListFieldIndex in the edit part, all of them in the drop-down.
// When DataField is a lookup field and no ListSource is set, the list, key and
// result come from the field's lookup definition and its key field is written.
// Works unbound too (KeyValue only). Choosing writes at once.
class TDBLookupComboBox : public QComboBox, public TDataAware {
    Q_OBJECT
public:
    explicit TDBLookupComboBox(QWidget* parent = nullptr);
    ~TDBLookupComboBox() override;

    // Binding also follows the lookup definition of the field.
    void SetDataSource(TDataSource* source);
    void SetDataField(const QString& name);

    TDataSource* ListSource() const { return m_listSource; }
    void SetListSource(TDataSource* source);
    QString KeyField() const { return m_keyField; }
    void SetKeyField(const QString& name);
    QString ListField() const { return m_listField; }
    void SetListField(const QString& names);
    int ListFieldIndex() const { return m_listFieldIndex; }
    void SetListFieldIndex(int index);

    QVariant KeyValue() const { return m_keyValue; }   // invalid: none
    void SetKeyValue(const QVariant& value);            // shows only; does not write the field
    QString DisplayText() const { return currentText(); }

    // The list opens wide enough for every column ("DE  Deutschland", "AT  Österreich").
    void showPopup() override;

signals:
    void changed();                 // the user chose a row (after the field was written)

private:
    void Load();
    void Chosen(int index);
    void ListChanged();
    void Configure();
    TDataSet* ListDataSet() const;
    QString EffectiveKeyField() const;
    QString EffectiveListField() const;
    QString WrittenField() const;
    QPointer<TDataSource> m_listSource;
    TDataSource* m_ownListSource = nullptr;   // for a lookup field's data set
    TDataSetModel* m_model;
    QString m_keyField, m_listField;
    int m_listFieldIndex = 0;
    QVariant m_keyValue;
    bool m_loading = false;
};

// ---------------------------------------------------------------- date edit

// A date edit with a calendar button: shows the field's display text, edits
// the short date ("dd.mm.yyyy"); an empty text clears the field.
class TDBDateEdit : public QLineEdit, public TDataAware {
    Q_OBJECT
public:
    explicit TDBDateEdit(QWidget* parent = nullptr);

    // Opens the calendar on the shown date; a chosen day is written at once.
    void DropDown();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Load();
    void Store();
    void UserEdited();
    bool m_loading = false;
};

// ---------------------------------------------------------------- label

// Shows the field's display text.
class TDBText : public QLabel, public TDataAware {
    Q_OBJECT
public:
    explicit TDBText(QWidget* parent = nullptr);

private:
    void Load();
};

// Shows an exception from a control's handler: HandleApplicationException (the
// silent abort shows nothing).
void HandleControlException(const std::exception& e);
