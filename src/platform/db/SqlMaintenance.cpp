// The engine-independent parts of the reorganisation.
#include "SqlEngine.h"

namespace {

// Estimates the bytes a field takes in a record. Sized text types count their declared size,
// fixed-width types a small constant, the blob and memo family 10, and every other type 8.
int FieldBytes(const FieldDef& f)
{
    switch (f.type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString: return f.size;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord: return 2;
    case TFieldType::ftBoolean: return 1;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
    case TFieldType::ftTime: return 4;
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftWideMemo: return 10;
    default: return 8;
    }
}

} // namespace

// Records one problem found by a check. The level only rises, to the highest level any call has
// reported, and every text is kept in the order it was found.
void SqlEngine::TableCheck::Found(int lvl, const QString& text)
{
    level = std::max(level, lvl);
    problems << text;
}

bool SqlEngine::IsSizedText(TFieldType type)
{
    return type == TFieldType::ftString || type == TFieldType::ftFixedChar || type == TFieldType::ftWideString;
}

// Builds the summary from the stored layout alone, without reading rows, and returns false when
// the name is unknown. Example: a required ftString of size 30 plus an ftInteger with a default
// gives RecordSize 34 and ValidityChecks 2.
bool SqlEngine::GetTableInfo(const QString& table, TableInfo& info)
{
    const TableMeta* meta = FindTable(table);
    if (!meta)
        return false;
    const TableDef& def = meta->def;
    // Reset first, because the loop below adds to the fields instead of assigning them.
    info = {};
    info.FieldCount = static_cast<int>(def.fields.size());
    for (const FieldDef& f : def.fields) {
        info.RecordSize += FieldBytes(f);
        if (f.required || !f.defaultValue.isEmpty())
            ++info.ValidityChecks;
    }
    // A primary key counts as one index besides the named ones, since CreateIndexes builds it as
    // its own unique index.
    info.IndexCount = static_cast<int>(def.indexes.size()) + (def.primaryKey.isEmpty() ? 0 : 1);
    info.References = static_cast<int>(def.references.size());
    return true;
}
