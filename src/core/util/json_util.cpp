/*
 * Walks the text once with a brace depth and a string state, copying out the span from each brace
 * that opens at depth 0 to the one that closes it.
 */
#include "util/json_util.h"

QStringList extractJsonStrings(const QString& text) {
    QStringList result;
    int depth = 0;
    qsizetype start = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            // A backslash uses up the next character, so after two of them a quote closes the
            // string, while after one it does not.
            if (escaped)
                escaped = false;
            else if (c == QLatin1Char('\\'))
                escaped = true;
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            // Quotes only open strings inside an object; stray text between
            // objects is skipped as it is.
            if (depth > 0)
                inString = true;
        } else if (c == QLatin1Char('{')) {
            if (depth == 0)
                start = i;
            ++depth;
        } else if (c == QLatin1Char('}')) {
            if (depth == 1)
                result.append(text.mid(start, i - start + 1));
            --depth;
        }
    }
    return result;
}
