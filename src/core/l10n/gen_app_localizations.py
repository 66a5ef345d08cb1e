#!/usr/bin/env python3
"""Checks the message catalog data and writes the typed accessors of AppLocalizations.

Usage: gen_app_localizations.py DATA_DIR OUT_DIR

DATA_DIR holds one JSON file per language (en.json is the reference). A message is
either a text or, for a plural message, an object with the forms "zero", "one" and
"other". Parameters stand in the texts as {p1}, {p2}, ... A plural message's first
parameter is its count (an int); any others are filled in as in a plain message.

In en.json, "@key" declares a message's parameters in order: {"p1": "int", "p2": "text"}
(types: int, text, object; an optional word after the type names the argument).
In a translation, "@key": {"omits": ["p1"]} allows that text to leave a parameter out,
and "@@fallback": {"locale": "zh", "keys": [...]} lists the keys that the language
takes from another catalog instead of defining them.

Any missing key, unknown key, placeholder mismatch or malformed entry is reported and
the script exits with status 1, which fails the build.
"""

import json
import os
import re
import sys
from collections import OrderedDict

LANGUAGES = ["en", "de", "es", "fr", "ja", "ko", "zh", "zh_TW"]
REFERENCE = "en"
PLURAL_FORMS = ("zero", "one", "other")
TYPES = {
    "int": ("qint64", "QString::number({n})"),
    "text": ("const QString&", "{n}"),
    "object": ("const QVariant&", "{n}.toString()"),
}
# Words that cannot name a C++ member function (keywords, and "interface", which
# the Windows headers define as a macro). Such keys get a trailing underscore.
CPP_RESERVED = set(
    """alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
    char16_t char32_t class compl concept const consteval constexpr constinit const_cast
    continue co_await co_return co_yield decltype default delete do double dynamic_cast else
    enum explicit export extern false float for friend goto if inline int long mutable
    namespace new noexcept not not_eq nullptr operator or or_eq private protected public
    register reinterpret_cast requires return short signed sizeof static static_assert
    static_cast struct switch template this thread_local throw true try typedef typeid
    typename union unsigned using virtual void volatile wchar_t while xor xor_eq import
    module interface small near far emit signals slots foreach forever""".split()
)
# Names of the catalog's own members, which no message key may take.
CLASS_MEMBERS = {
    "localeName", "textOf", "pluralOf", "keyName", "keyFromName", "paramCount", "isPlural",
    "hasOwnText", "current", "of", "lookup", "isSupported", "supportedLocaleNames",
    "byName", "Key", "kKeyCount", "AppLocalizations",
}
PLACEHOLDER = re.compile(r"\{p([0-9]+)\}")
BRACE = re.compile(r"[{}]")
KEY_NAME = re.compile(r"^[a-z][A-Za-z0-9]*$")


class Failure(Exception):
    pass


def no_duplicates(pairs):
    seen = OrderedDict()
    for k, v in pairs:
        if k in seen:
            raise Failure("duplicate key '%s'" % k)
        seen[k] = v
    return seen


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f, object_pairs_hook=no_duplicates)
    except FileNotFoundError:
        raise Failure("%s: file missing" % path)
    except (ValueError, Failure) as e:
        raise Failure("%s: %s" % (path, e))


def placeholders(text, where, errors):
    """The parameter numbers used in text, in order of appearance."""
    used = [int(m.group(1)) for m in PLACEHOLDER.finditer(text)]
    rest = PLACEHOLDER.sub("", text)
    if BRACE.search(rest):
        errors.append("%s: a brace that is not a placeholder {pN}" % where)
    return used


def texts_of(value):
    if isinstance(value, str):
        return [("", value)]
    return [(form, value[form]) for form in PLURAL_FORMS]


def check_shape(value, where, plural_expected, errors):
    if plural_expected:
        if not isinstance(value, dict) or set(value.keys()) != set(PLURAL_FORMS):
            errors.append("%s: a plural message needs exactly the forms zero, one and other" % where)
            return False
        for form in PLURAL_FORMS:
            if not isinstance(value[form], str) or not value[form]:
                errors.append("%s: plural form '%s' must be a non-empty text" % (where, form))
                return False
        return True
    if not isinstance(value, str):
        errors.append("%s: must be a text" % where)
        return False
    if not value:
        errors.append("%s: empty text" % where)
        return False
    return True


def check_placeholders(value, expected, where, errors):
    """Each expected parameter used exactly once (in a plural message: in the other form;
    the zero and one forms may leave it out), and no other parameter used."""
    if isinstance(value, str):
        used = placeholders(value, where, errors)
        if sorted(used) != sorted(expected):
            errors.append("%s: placeholders %s, expected %s" % (where, fmt(used), fmt(expected)))
        return
    for form, text in texts_of(value):
        used = placeholders(text, "%s.%s" % (where, form), errors)
        if form == "other":
            if sorted(used) != sorted(expected):
                errors.append("%s.other: placeholders %s, expected %s" % (where, fmt(used), fmt(expected)))
        elif len(set(used)) != len(used) or not set(used) <= set(expected):
            errors.append("%s.%s: placeholders %s, allowed %s" % (where, form, fmt(used), fmt(expected)))


def fmt(nums):
    return "[" + ", ".join("{p%d}" % n for n in nums) + "]"


def read_reference(data_dir, errors):
    path = os.path.join(data_dir, REFERENCE + ".json")
    data = load(path)
    messages = OrderedDict()
    for key, value in data.items():
        if key.startswith("@"):
            continue
        where = "%s:%s" % (REFERENCE, key)
        if not KEY_NAME.match(key):
            errors.append("%s: a key must be a lower camel case word" % where)
            continue
        if key in CLASS_MEMBERS:
            errors.append("%s: the key is a member name of AppLocalizations" % where)
            continue
        meta = data.get("@" + key, {})
        params = []
        if not isinstance(meta, dict):
            errors.append("%s: '@%s' must be an object" % (where, key))
            meta = {}
        for i, (pname, decl) in enumerate(meta.items(), start=1):
            parts = str(decl).split()
            if pname != "p%d" % i or not parts or parts[0] not in TYPES or len(parts) > 2:
                errors.append("%s: parameter '%s: %s' must be p%d with a type int, text or object"
                              % (where, pname, decl, i))
                continue
            params.append((parts[0], parts[1] if len(parts) == 2 else pname))
        plural = isinstance(value, dict)
        if plural and (not params or params[0][0] != "int"):
            errors.append("%s: a plural message takes an int count as its first parameter" % where)
        if check_shape(value, where, plural, errors):
            check_placeholders(value, list(range(1, len(params) + 1)), where, errors)
        messages[key] = {"value": value, "params": params, "plural": plural}
    for key in data:
        if key.startswith("@") and key[1:] not in messages:
            errors.append("%s: '%s' describes no message" % (REFERENCE, key))
    return messages


def check_translation(lang, data_dir, reference, errors):
    data = load(os.path.join(data_dir, lang + ".json"))
    fallback = data.get("@@fallback")
    fallback_keys = []
    if fallback is not None:
        if (not isinstance(fallback, dict) or fallback.get("locale") not in LANGUAGES
                or LANGUAGES.index(fallback["locale"]) >= LANGUAGES.index(lang)
                or fallback["locale"] == REFERENCE or not isinstance(fallback.get("keys"), list)):
            errors.append("%s: '@@fallback' needs a locale listed before it (not the reference) "
                          "and a list of keys" % lang)
        else:
            fallback_keys = fallback["keys"]
            if len(set(fallback_keys)) != len(fallback_keys):
                errors.append("%s: a key is listed twice in '@@fallback'" % lang)
            for key in fallback_keys:
                if key not in reference:
                    errors.append("%s: unknown key '%s' in '@@fallback'" % (lang, key))
                elif key in data:
                    errors.append("%s:%s: defined and also listed in '@@fallback'" % (lang, key))
    for key, value in data.items():
        if key == "@@fallback":
            continue
        if key.startswith("@"):
            name = key[1:]
            where = "%s:%s" % (lang, key)
            if name not in reference:
                errors.append("%s: describes an unknown key" % where)
            elif name not in data:
                errors.append("%s: describes a message that the file does not define" % where)
            elif not isinstance(value, dict) or set(value.keys()) != {"omits"} \
                    or not isinstance(value["omits"], list):
                errors.append("%s: a translation may only declare {\"omits\": [...]}" % where)
            continue
        where = "%s:%s" % (lang, key)
        if key not in reference:
            errors.append("%s: unknown key (not in %s.json)" % (where, REFERENCE))
            continue
        ref = reference[key]
        if not check_shape(value, where, ref["plural"], errors):
            continue
        expected = list(range(1, len(ref["params"]) + 1))
        omits = data.get("@" + key, {}).get("omits", []) if isinstance(data.get("@" + key), dict) else []
        for p in omits:
            m = re.match(r"^p([0-9]+)$", str(p))
            if not m or int(m.group(1)) not in expected:
                errors.append("%s: omits '%s', which the message does not take" % (where, p))
            else:
                expected.remove(int(m.group(1)))
        check_placeholders(value, expected, where, errors)
    for key in reference:
        if key not in data and key not in fallback_keys:
            errors.append("%s:%s: missing" % (lang, key))


def cpp_name(key):
    return key + "_" if key in CPP_RESERVED else key


def cpp_string(s):
    return json.dumps(s, ensure_ascii=True)


def comment_text(message):
    value = message["value"]
    if isinstance(value, str):
        text = value
    else:
        text = " / ".join(value[f] for f in PLURAL_FORMS)
    text = text.replace("\n", "\\n").replace("*/", "* /")
    if len(text) > 90:
        text = text[:87] + "..."
    return text


def generate(reference):
    keys = list(reference.keys())
    inc = []
    inc.append("// Generated from l10n/data/*.json by gen_app_localizations.py. Do not edit.")
    inc.append("// Included inside the public part of class AppLocalizations.")
    inc.append("")
    inc.append("enum class Key : int {")
    for key in keys:
        inc.append("    %s," % cpp_name(key))
    inc.append("};")
    inc.append("static constexpr int kKeyCount = %d;" % len(keys))
    inc.append("")
    for key in keys:
        m = reference[key]
        args = ", ".join("%s %s" % (TYPES[t][0], n) for t, n in m["params"])
        inc.append("// \"%s\"" % comment_text(m))
        inc.append("QString %s(%s) const;" % (cpp_name(key), args))
    inc.append("")

    cpp = []
    cpp.append("// Generated from l10n/data/*.json by gen_app_localizations.py. Do not edit.")
    cpp.append('#include "l10n/app_localizations.h"')
    cpp.append("")
    cpp.append("namespace {")
    cpp.append("struct KeyInfo {")
    cpp.append("    const char* name;")
    cpp.append("    int params;")
    cpp.append("    bool plural;")
    cpp.append("};")
    cpp.append("const KeyInfo kKeys[] = {")
    for key in keys:
        m = reference[key]
        cpp.append("    {%s, %d, %s}," % (cpp_string(key), len(m["params"]), "true" if m["plural"] else "false"))
    cpp.append("};")
    cpp.append("static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == AppLocalizations::kKeyCount);")
    cpp.append("} // namespace")
    cpp.append("")
    cpp.append("const char* AppLocalizations::keyName(Key key) { return kKeys[static_cast<int>(key)].name; }")
    cpp.append("int AppLocalizations::paramCount(Key key) { return kKeys[static_cast<int>(key)].params; }")
    cpp.append("bool AppLocalizations::isPlural(Key key) { return kKeys[static_cast<int>(key)].plural; }")
    cpp.append("")
    for key in keys:
        m = reference[key]
        name = cpp_name(key)
        args = ", ".join("%s %s" % (TYPES[t][0], n) for t, n in m["params"])
        if m["plural"] and len(m["params"]) > 1:
            conv = ", ".join(TYPES[t][1].format(n=n) for t, n in m["params"][1:])
            body = "return pluralOf(Key::%s, %s, {%s});" % (name, m["params"][0][1], conv)
        elif m["plural"]:
            body = "return pluralOf(Key::%s, %s);" % (name, m["params"][0][1])
        elif m["params"]:
            conv = ", ".join(TYPES[t][1].format(n=n) for t, n in m["params"])
            body = "return textOf(Key::%s, {%s});" % (name, conv)
        else:
            body = "return textOf(Key::%s);" % name
        cpp.append("QString AppLocalizations::%s(%s) const { %s }" % (name, args, body))
    cpp.append("")
    return "\n".join(inc), "\n".join(cpp)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: gen_app_localizations.py DATA_DIR OUT_DIR\n")
        return 2
    data_dir, out_dir = argv[1], argv[2]
    errors = []
    try:
        reference = read_reference(data_dir, errors)
        for lang in LANGUAGES:
            if lang != REFERENCE:
                check_translation(lang, data_dir, reference, errors)
        for name in sorted(os.listdir(data_dir)):
            if name.endswith(".json") and name[:-5] not in LANGUAGES:
                errors.append("%s: not a language of the catalog" % name)
    except Failure as e:
        errors.append(str(e))
    if errors:
        for e in errors:
            sys.stderr.write("message catalog: %s\n" % e)
        sys.stderr.write("message catalog: %d error(s)\n" % len(errors))
        return 1
    inc, cpp = generate(reference)
    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, "app_localizations_keys.inc"), inc)
    write_if_changed(os.path.join(out_dir, "app_localizations_keys.cpp"), cpp)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
