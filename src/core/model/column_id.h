#pragma once
// The identities of the file tables' columns (file list, drop confirmation,
// browse dialog). Values are only compared with each other.

enum class ColumnId { icon, name, dateModified, size, type };
