#pragma once
// The five master-data windows: customers, invoice addresses, rooms, standard
// services and additional services, each on its own table with its editor and
// search.
#include "Stammdat.h"

// Customers and invoice addresses: numbered from the number range at their first
// post, new rows with the hotel's country and payment conditions.
class TfrmAnschriften : public TfrmStammdat {
    Q_OBJECT
public:
    void tbStammBeforePost(TDataSet* dataSet);
    void tbStammNewRecord(TDataSet* dataSet);

protected:
    TfrmAnschriften(QWidget* parent, const QString& caption, const QString& tableName);
};

class TfrmKunden : public TfrmAnschriften {
    Q_OBJECT
public:
    explicit TfrmKunden(QWidget* parent = nullptr);

protected:
    bool RunEditor(QWidget* owner) override;
    int RunSearch(QWidget* owner) override;
};

class TfrmRAnschr : public TfrmAnschriften {
    Q_OBJECT
public:
    explicit TfrmRAnschr(QWidget* parent = nullptr);

protected:
    bool RunEditor(QWidget* owner) override;
    int RunSearch(QWidget* owner) override;
};

class TfrmZimmer : public TfrmStammdat {
    Q_OBJECT
public:
    explicit TfrmZimmer(QWidget* parent = nullptr);

    // The online-booking module learns that the rooms changed.
    void tbStammAfterPost(TDataSet* dataSet);
    void tbStammAfterDelete(TDataSet* dataSet);

protected:
    bool RunEditor(QWidget* owner) override;
    int RunSearch(QWidget* owner) override;
};

class TfrmStdLeist : public TfrmStammdat {
    Q_OBJECT
public:
    explicit TfrmStdLeist(QWidget* parent = nullptr);

protected:
    bool RunEditor(QWidget* owner) override;
    int RunSearch(QWidget* owner) override;
};

class TfrmZusLeist : public TfrmStammdat {
    Q_OBJECT
public:
    explicit TfrmZusLeist(QWidget* parent = nullptr);

protected:
    bool RunEditor(QWidget* owner) override;
    int RunSearch(QWidget* owner) override;
};
