#pragma once
// A place as people read it, from the program's (remote, path) pairs.

#include <QString>

// From a remote (or local root, or a whole fs text) and a path inside it:
// "/" + "/home/ann" → "/home/ann", "C:/" + "Users" → "C:/Users", "work" +
// "a/b" → "work:a/b", "work" + "" → "work:", "" + "x" → "x", "/home/ann" + ""
// → "/home/ann". Never a lone ":" and never a bare local root in front of a path.
QString placeText(const QString& remote, const QString& path);
