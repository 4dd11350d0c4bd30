/*
 * Converts between QVariant trees and property-list bytes, in both XML and binary form, on top of
 * libplist. Parsing checks size, then pre-scans binary or XML input against depth and node limits
 * before the library builds its tree. Reader then turns that tree into QVariant values, taking XML
 * dates from the scanned text when the counts agree. Serializing XML first tries XmlEmitter, which
 * writes the text directly. A data value sends the whole value to Writer, which builds the
 * library's tree; the library's XML output then has its date texts replaced by writeXmlDates. Both
 * directions run with C number formatting on the calling thread.
 */
#include "platform/PropertyList.h"

#include "platform/AtomicFile.h"
#include "platform/Decimal.h"
#include "platform/Object.h"
#include "platform/PropertyListDates.h"
#include "platform/PropertyListScan.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <locale.h>
#include <memory>
#include <optional>
#include <plist/plist.h>

namespace tavrin::plist {

namespace {

// The library reads and writes reals with the C library's number format, and
// the application object sets that from the user's locale: in a locale with a
// decimal comma "<real>2.75</real>" would read back as 2. The calling thread
// uses the C locale's numbers while the library runs.
class CNumericLocale {
public:
    // Copies the global locale with only its numeric part set to C, and uses it on this thread
    // alone. If newlocale fails, m_c is null and nothing is switched.
    CNumericLocale()
        : m_c(newlocale(LC_NUMERIC_MASK, "C", duplocale(LC_GLOBAL_LOCALE)))
        , m_previous(m_c ? uselocale(m_c) : nullptr)
    { }
    ~CNumericLocale()
    {
        // The thread is put back on its previous locale before the C locale is freed, since
        // freeing a locale that is still in use is not allowed.
        if (m_c) {
            uselocale(m_previous);
            freelocale(m_c);
        }
    }
    CNumericLocale(const CNumericLocale &) = delete;
    CNumericLocale &operator=(const CNumericLocale &) = delete;

private:
    locale_t m_c;
    locale_t m_previous;
};

} // namespace

namespace {

struct NodeDeleter {
    // Frees a node together with its whole subtree. Ownership passes to a parent container through
    // release().
    void operator()(void *node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

struct MallocDeleter {
    void operator()(void *p) const { std::free(p); }
};
// Used for the buffers, keys and iterators that the library hands out from malloc.
template <typename T> using Malloced = std::unique_ptr<T, MallocDeleter>;

// Where a value sits, as a chain of links on the stack; the text is only made
// when an error names it.
struct KeyPath {
    const KeyPath *parent = nullptr;
    // A view over the caller's string, so a path is valid only while the strings and parent links
    // it points to are alive.
    QStringView key; // in a dictionary
    qsizetype index = -1; // in an array
    // The root has depth 1, and each child adds one; this is the number compared with MaxDepth.
    int depth = 1;

    KeyPath child(QStringView childKey) const { return KeyPath { this, childKey, -1, depth + 1 }; }
    KeyPath child(qsizetype childIndex) const { return KeyPath { this, {}, childIndex, depth + 1 }; }

    // Walks up to the root and skips the root link itself. For example, root → "items" → 2 →
    // "name" describes as "the value at key path \"items.2.name\"".
    QString describe() const
    {
        QStringList parts;
        for (const KeyPath *link = this; link && link->parent; link = link->parent)
            parts.prepend(link->index >= 0 ? QString::number(link->index) : link->key.toString());
        if (parts.isEmpty())
            return QStringLiteral("the top-level value");
        return QStringLiteral("the value at key path \"%1\"").arg(parts.join(QLatin1Char('.')));
    }
};

// ---- QVariant -> libplist ------------------------------------------------------

// Builds the library's tree. XML dates are collected in document order and
// written over the library's whole-second text afterwards (see serialize()).
class Writer {
public:
    explicit Writer(Format format)
        : m_format(format)
    { }

    Expected<Node> build(const QVariant &value) { return node(value, KeyPath()); }
    const QList<QByteArray> &xmlDateTexts() const { return m_xmlDateTexts; }

private:
    Expected<Node> node(const QVariant &value, const KeyPath &path)
    {
        // Checked before the type switch, so even a deep scalar counts against the limit.
        if (path.depth > MaxDepth)
            return refuse(path, QStringLiteral("it is nested more than %1 levels deep").arg(MaxDepth));
        const QMetaType type = value.metaType();
        switch (type.id()) {
        case QMetaType::QVariantMap:
            return dictionary(value.toMap(), path);
        case QMetaType::QVariantHash:
            return dictionary(hashAsMap(value.toHash()), path);
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            return array(value.toList(), path);
        case QMetaType::QString:
            return string(value.toString(), path);
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return Node(plist_new_data(bytes.constData(), quint64(bytes.size())));
        }
        case QMetaType::Bool:
            return Node(plist_new_bool(value.toBool() ? 1 : 0));
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::UShort:
            // Signed values travel as their 64-bit pattern, so -1 is stored as 0xFFFFFFFFFFFFFFFF;
            // Reader::integer casts the pattern back to qint64.
            return Node(plist_new_uint(quint64(value.toLongLong())));
        case QMetaType::ULongLong:
            // Refusing values above the qint64 range keeps the signed read-back exact; for
            // example, 2^63 is refused.
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                return refuse(path, QStringLiteral("the integer is beyond the signed 64-bit range"));
            return Node(plist_new_uint(value.toULongLong()));
        case QMetaType::Double:
        case QMetaType::Float:
            return Node(plist_new_real(value.toDouble()));
        case QMetaType::QDateTime:
            return date(value.toDateTime(), path);
        case QMetaType::UnknownType:
            return refuse(path, QStringLiteral("it is empty (no value)"));
        default:
            break;
        }
        if (type == QMetaType::fromType<Decimal>())
            return Node(plist_new_real(value.value<Decimal>().toDouble()));
        if (type == QMetaType::fromType<ObjectPtr>())
            return refuse(path, QStringLiteral("an object is not a property-list value"));
        return refuse(path,
            QStringLiteral("a value of type %1 is not a property-list value")
                .arg(QString::fromLatin1(type.name())));
    }

public:
    // Public because XmlEmitter uses it too, so both writers order a hash's keys the same way.
    static QVariantMap hashAsMap(const QVariantHash &hash)
    {
        QVariantMap map; // sorted, so the same hash always writes the same bytes
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }

private:
    Expected<Node> dictionary(const QVariantMap &map, const KeyPath &path)
    {
        Node dict(plist_new_dict());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const KeyPath keyPath = path.child(it.key());
            // Keys go to the library as C strings, so a NUL would cut a key short.
            if (it.key().contains(QChar(u'\0')))
                return refuse(keyPath, QStringLiteral("its key holds a NUL character"));
            Expected<Node> child = node(it.value(), keyPath);
            if (!child)
                return child.error();
            // The child is handed over to the dictionary. If a later child fails, `dict` frees
            // everything added so far.
            plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), child->release());
        }
        return dict;
    }

    Expected<Node> array(const QVariantList &list, const KeyPath &path)
    {
        Node array(plist_new_array());
        for (qsizetype i = 0; i < list.size(); ++i) {
            Expected<Node> child = node(list.at(i), path.child(i));
            if (!child)
                return child.error();
            plist_array_append_item(array.get(), child->release());
        }
        return array;
    }

    static Expected<Node> string(const QString &text, const KeyPath &path)
    {
        // The library keeps strings NUL-terminated; the rest would be cut off silently.
        if (text.contains(QChar(u'\0')))
            return refuse(path, QStringLiteral("the string holds a NUL character"));
        return Node(plist_new_string(text.toUtf8().constData()));
    }

    Expected<Node> date(const QDateTime &date, const KeyPath &path)
    {
        if (!date.isValid())
            return refuse(path, QStringLiteral("the date is invalid"));
        if (m_format == Format::Xml) {
            // An empty text means the year is outside what detail::xmlDateText can write.
            QByteArray text = detail::xmlDateText(date);
            if (text.isEmpty())
                return refuse(path, QStringLiteral("the date lies outside the years 1 to 9999"));
            m_xmlDateTexts.append(std::move(text));
            return Node(plist_new_date(0, 0)); // its text is replaced after writing
        }
        const std::optional<detail::DateParts> parts = detail::datePartsFor(date);
        // detail::datePartsFor answers nothing for a date outside the range the binary parts can
        // hold.
        if (!parts)
            return refuse(path, QStringLiteral("a binary property list holds dates from 1932 to 2069 only"));
        return Node(plist_new_date(parts->seconds, parts->microseconds));
    }

    static Error refuse(const KeyPath &path, const QString &reason)
    {
        return makeError(
            QStringLiteral("cannot store %1 in a property list: %2").arg(path.describe(), reason));
    }

    Format m_format;
    QList<QByteArray> m_xmlDateTexts;
};

// For each collected text in turn, finds the next "<date>…</date>". It copies everything up to and
// including "<date>", inserts the text, and continues from "</date>", so the library's own date
// text is dropped. For example, "<date>A</date><date>B</date>" with texts X and Y becomes
// "<date>X</date><date>Y</date>". The call fails when there are fewer date elements than texts.
Expected<QByteArray> writeXmlDates(const QByteArray &xml, const QList<QByteArray> &dateTexts)
{
    // Strings are escaped in the output, so "<date>" only ever opens a date.
    static const QByteArray open("<date>");
    static const QByteArray close("</date>");
    QByteArray out;
    out.reserve(xml.size() + dateTexts.size() * 4);
    qsizetype from = 0;
    for (const QByteArray &text : dateTexts) {
        const qsizetype start = xml.indexOf(open, from);
        const qsizetype end = start < 0 ? -1 : xml.indexOf(close, start);
        if (end < 0)
            return makeError(QStringLiteral("the property-list writer lost a date"));
        out.append(xml.constData() + from, start + open.size() - from);
        out.append(text);
        // `from` now points at "</date>", so the next copy starts with that closing tag.
        from = end;
    }
    out.append(xml.constData() + from, xml.size() - from);
    return out;
}

// ---- QVariant -> XML text -----------------------------------------------------

// Writes XML in exactly the library's layout (tab indents, "<dict/>" for empty
// containers, only <, > and & escaped, reals as "%.17g").
// Building the library's tree first costs an allocation per key and value, a
// key lookup per insertion and a walk to free it all, which took longer than
// the writing itself. Data values are left to the library (see serialize()).
class XmlEmitter {
public:
    // False with error() set, or with needsLibrary() when a value is one this
    // writer leaves to the library.
    bool build(const QVariant &value)
    {
        // Starts with 64 KiB; reserve() grows the buffer from there, and m_length tracks how much
        // of it is written.
        m_buffer.resize(qsizetype(64) << 10);
        append(prolog());
        if (!node(value, KeyPath(), 0))
            return false;
        append(QByteArrayView("</plist>\n"));
        // Cuts off the unused room that reserve() grew the buffer ahead by.
        m_buffer.truncate(m_length);
        return true;
    }

    // Meaningful only after build() returned true; the buffer is moved out.
    QByteArray takeText() { return std::move(m_buffer); }
    bool needsLibrary() const { return m_needsLibrary; }
    const std::optional<Error> &error() const { return m_error; }

private:
    static QByteArrayView prolog()
    {
        return QByteArrayView("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                              "<plist version=\"1.0\">\n");
    }

    bool node(const QVariant &value, const KeyPath &path, int indent)
    {
        if (path.depth > MaxDepth)
            return refuse(path, QStringLiteral("it is nested more than %1 levels deep").arg(MaxDepth));
        const QMetaType type = value.metaType();
        switch (type.id()) {
        case QMetaType::QVariantMap:
            // The type id was just checked, so the map is read in place without a converting copy;
            // lists and strings are read the same way.
            return dictionary(*static_cast<const QVariantMap *>(value.constData()), path, indent);
        case QMetaType::QVariantHash:
            return dictionary(Writer::hashAsMap(value.toHash()), path, indent);
        case QMetaType::QVariantList:
            return array(*static_cast<const QVariantList *>(value.constData()), path, indent);
        case QMetaType::QStringList:
            return array(value.toList(), path, indent);
        case QMetaType::QString: {
            const QString &text = *static_cast<const QString *>(value.constData());
            // The library keeps strings NUL-terminated; the rest would be cut off silently.
            if (text.contains(QChar(u'\0')))
                return refuse(path, QStringLiteral("the string holds a NUL character"));
            textElement(QByteArrayView("string"), text, indent);
            return true;
        }
        case QMetaType::QByteArray:
            // Stops with no error set. serialize() then runs the whole value through Writer, and
            // this partly written buffer is dropped.
            m_needsLibrary = true;
            return false;
        case QMetaType::Bool:
            tabs(indent);
            append(value.toBool() ? QByteArrayView("<true/>\n") : QByteArrayView("<false/>\n"));
            return true;
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::UShort:
            integer(value.toLongLong(), indent);
            return true;
        case QMetaType::ULongLong:
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                return refuse(path, QStringLiteral("the integer is beyond the signed 64-bit range"));
            integer(qint64(value.toULongLong()), indent);
            return true;
        case QMetaType::Double:
        case QMetaType::Float:
            real(value.toDouble(), indent);
            return true;
        case QMetaType::QDateTime:
            return date(value.toDateTime(), path, indent);
        case QMetaType::UnknownType:
            return refuse(path, QStringLiteral("it is empty (no value)"));
        default:
            break;
        }
        if (type == QMetaType::fromType<Decimal>()) {
            real(value.value<Decimal>().toDouble(), indent);
            return true;
        }
        if (type == QMetaType::fromType<ObjectPtr>())
            return refuse(path, QStringLiteral("an object is not a property-list value"));
        return refuse(path,
            QStringLiteral("a value of type %1 is not a property-list value")
                .arg(QString::fromLatin1(type.name())));
    }

    // An empty dictionary is written as "<dict/>", matching the library's layout; arrays are
    // handled the same way.
    bool dictionary(const QVariantMap &map, const KeyPath &path, int indent)
    {
        tabs(indent);
        if (map.isEmpty()) {
            append(QByteArrayView("<dict/>\n"));
            return true;
        }
        append(QByteArrayView("<dict>\n"));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const KeyPath keyPath = path.child(it.key());
            if (it.key().contains(QChar(u'\0')))
                return refuse(keyPath, QStringLiteral("its key holds a NUL character"));
            textElement(QByteArrayView("key"), it.key(), indent + 1);
            if (!node(it.value(), keyPath, indent + 1))
                return false;
        }
        tabs(indent);
        append(QByteArrayView("</dict>\n"));
        return true;
    }

    bool array(const QVariantList &list, const KeyPath &path, int indent)
    {
        tabs(indent);
        if (list.isEmpty()) {
            append(QByteArrayView("<array/>\n"));
            return true;
        }
        append(QByteArrayView("<array>\n"));
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!node(list.at(i), path.child(i), indent + 1))
                return false;
        }
        tabs(indent);
        append(QByteArrayView("</array>\n"));
        return true;
    }

    void textElement(QByteArrayView tag, const QString &text, int indent)
    {
        tabs(indent);
        append(QByteArrayView("<"));
        append(tag);
        append(QByteArrayView(">"));
        // Most text is ASCII: written straight in, without an encoded copy.
        char *out = reserve(text.size() * 5);
        char *const start = out;
        bool ascii = true;
        for (const QChar c : text) {
            const char16_t unit = c.unicode();
            // The first non-ASCII unit ends the fast pass. m_length has not moved yet, so whatever
            // was written is simply overwritten by the UTF-8 pass.
            if (unit >= 0x80) {
                ascii = false;
                break;
            }
            out = escaped(char(unit), out);
        }
        if (ascii) {
            m_length += out - start;
        } else {
            const QByteArray utf8 = text.toUtf8();
            // A UTF-8 byte of 0x80 or above never matches '<', '>' or '&', so those bytes are
            // copied as they are.
            out = reserve(utf8.size() * 5);
            char *const from = out;
            for (const char byte : utf8)
                out = escaped(byte, out);
            m_length += out - from;
        }
        append(QByteArrayView("</"));
        append(tag);
        append(QByteArrayView(">\n"));
    }

    // Only these three characters are escaped, so quotes and apostrophes stay literal.
    static char *escaped(char byte, char *out)
    {
        switch (byte) {
        case '<':
            return std::copy_n("&lt;", 4, out);
        case '>':
            return std::copy_n("&gt;", 4, out);
        case '&':
            return std::copy_n("&amp;", 5, out);
        default:
            *out = byte;
            return out + 1;
        }
    }

    void integer(qint64 number, int indent)
    {
        tabs(indent);
        append(QByteArrayView("<integer>"));
        // 24 bytes is more than the 20 characters the longest qint64 needs, sign included.
        // to_chars writes no terminator, so the length is taken from the end pointer.
        char *out = reserve(24);
        m_length += std::to_chars(out, out + 24, number).ptr - out;
        append(QByteArrayView("</integer>\n"));
    }

    void real(double number, int indent)
    {
        tabs(indent);
        append(QByteArrayView("<real>"));
        // The library's own rules, through the same C formatting, so the
        // locale treats both alike.
        char text[64];
        int length = 0;
        // NaN, the infinities and zero get fixed spellings; everything else uses 17 significant
        // digits, enough to read back the same double. For example, 0.1 becomes
        // "0.10000000000000001".
        if (std::isnan(number)) {
            length = std::snprintf(text, sizeof text, "nan");
        } else if (std::isinf(number)) {
            length = std::snprintf(text, sizeof text, "%cinfinity", number > 0.0 ? '+' : '-');
        } else if (number == 0.0) {
            length = std::snprintf(text, sizeof text, "0.0");
        } else {
            length = std::snprintf(text, sizeof text, "%.*g", 17, number);
            // Changes a decimal comma to a point, so the text reads the same even if the C numeric
            // locale could not be set. For example, "2,75" becomes "2.75". The loop stops at the
            // first separator, so nothing after it is touched.
            for (int i = 0; i < length; ++i) {
                if (text[i] == ',') {
                    text[i] = '.';
                    break;
                }
                if (text[i] == '.')
                    break;
            }
        }
        // snprintf answers the length it wanted, or a negative number on failure; clamping keeps
        // the view inside `text`.
        append(QByteArrayView(text, std::clamp(length, 0, int(sizeof text) - 1)));
        append(QByteArrayView("</real>\n"));
    }

    bool date(const QDateTime &date, const KeyPath &path, int indent)
    {
        if (!date.isValid())
            return refuse(path, QStringLiteral("the date is invalid"));
        const QByteArray text = detail::xmlDateText(date);
        if (text.isEmpty())
            return refuse(path, QStringLiteral("the date lies outside the years 1 to 9999"));
        tabs(indent);
        append(QByteArrayView("<date>"));
        append(text);
        append(QByteArrayView("</date>\n"));
        return true;
    }

    void tabs(int count)
    {
        char *out = reserve(count);
        std::memset(out, '\t', size_t(count));
        m_length += count;
    }

    void append(QByteArrayView bytes)
    {
        char *out = reserve(bytes.size());
        std::memcpy(out, bytes.data(), size_t(bytes.size()));
        m_length += bytes.size();
    }

    // Room for `count` more bytes at the end of what is written.
    char *reserve(qsizetype count)
    {
        // The returned pointer is valid only until the next reserve(). Every caller writes right
        // away and then advances m_length.
        if (m_length + count > m_buffer.size())
            m_buffer.resize(std::max(m_buffer.size() * 2, m_length + count));
        return m_buffer.data() + m_length;
    }

    bool refuse(const KeyPath &path, const QString &reason)
    {
        // Only the first failure is recorded, because every caller returns false straight away.
        m_error = makeError(
            QStringLiteral("cannot store %1 in a property list: %2").arg(path.describe(), reason));
        return false;
    }

    QByteArray m_buffer;
    qsizetype m_length = 0;
    bool m_needsLibrary = false;
    std::optional<Error> m_error;
};

// ---- libplist -> QVariant ------------------------------------------------------

class Reader {
public:
    // `xmlDateTexts`: the texts of the XML's date elements in document order,
    // used when they match the tree's dates one to one; null for binary input.
    Reader(plist_t root, const QList<QByteArrayView> *xmlDateTexts)
    {
        // Dates come from the text only when the tree has exactly as many date nodes as the scan
        // found texts. countDates answers -1 for an over-deep tree, which never matches, so dates
        // then come from the library's parts.
        if (xmlDateTexts && countDates(root, 1) == xmlDateTexts->size())
            m_dateTexts = xmlDateTexts;
    }

    Expected<QVariant> value(plist_t node, const KeyPath &path)
    {
        if (path.depth > MaxDepth)
            return refuse(path, QStringLiteral("it is nested more than %1 levels deep").arg(MaxDepth));
        switch (plist_get_node_type(node)) {
        case PLIST_DICT:
            return dictionary(node, path);
        case PLIST_ARRAY:
            return array(node, path);
        case PLIST_STRING: {
            uint64_t length = 0;
            const char *text = plist_get_string_ptr(node, &length);
            // The stored length is passed, so the text is decoded to its full length rather than
            // up to the first NUL.
            return QVariant(text ? QString::fromUtf8(text, qsizetype(length)) : QString());
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char *bytes = plist_get_data_ptr(node, &length);
            return QVariant(bytes ? QByteArray(bytes, qsizetype(length)) : QByteArray());
        }
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return QVariant(flag != 0);
        }
        case PLIST_UINT:
            return integer(node, path);
        case PLIST_REAL: {
            double real = 0;
            plist_get_real_val(node, &real);
            return QVariant(real);
        }
        case PLIST_DATE:
            return date(node, path);
        default:
            // Node kinds that the switch does not handle are refused rather than dropped.
            return refuse(path, QStringLiteral("it is of a kind this program does not read"));
        }
    }

private:
    static qsizetype countDates(plist_t node, int depth)
    {
        if (depth > MaxDepth)
            return -1;
        switch (plist_get_node_type(node)) {
        case PLIST_DATE:
            return 1;
        case PLIST_ARRAY:
        case PLIST_DICT: {
            qsizetype count = 0;
            forEachChild(node, [&](plist_t child, const char *) {
                const qsizetype inner = countDates(child, depth + 1);
                // Once any part answers -1, the count stays -1. For example, children answering 2,
                // -1 and 3 give -1.
                count = (count < 0 || inner < 0) ? -1 : count + inner;
                return true;
            });
            return count;
        }
        default:
            return 0;
        }
    }

    // Calls `visit(child, key)` for each child (key null in arrays) until it answers false.
    template <typename Visit> static bool forEachChild(plist_t node, Visit &&visit)
    {
        if (plist_get_node_type(node) == PLIST_ARRAY) {
            // Iterated rather than indexed: indexing may walk the children each time.
            plist_array_iter iter = nullptr;
            plist_array_new_iter(node, &iter);
            // The iterator comes from malloc and is freed when the loop returns.
            const Malloced<void> iterOwner(iter);
            for (;;) {
                plist_t child = nullptr;
                plist_array_next_item(node, iter, &child);
                // A null child marks the end of the iteration.
                if (!child)
                    return true;
                if (!visit(child, nullptr))
                    return false;
            }
        }
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        const Malloced<void> iterOwner(iter);
        for (;;) {
            char *rawKey = nullptr;
            plist_t child = nullptr;
            plist_dict_next_item(node, iter, &rawKey, &child);
            // The key is freed at the end of each turn, so `visit` must copy it; internedKey keeps
            // its own bytes.
            const Malloced<char> key(rawKey);
            if (!child)
                return true;
            if (!visit(child, rawKey ? rawKey : ""))
                return false;
        }
    }

    Expected<QVariant> dictionary(plist_t node, const KeyPath &path)
    {
        QVariantMap map;
        std::optional<Error> failure;
        forEachChild(node, [&](plist_t child, const char *rawKey) {
            const QString key = internedKey(rawKey);
            // The child path views the local `key`, which lives for the whole call.
            Expected<QVariant> item = value(child, path.child(key));
            if (!item) {
                failure = item.error();
                return false;
            }
            // Files written from a map hold their keys in its order, so most
            // keys go after the last one; the hint is checked, never trusted.
            if (!map.isEmpty() && (map.lastKey() < key))
                map.insert(map.cend(), key, std::move(item).value());
            else
                map.insert(key, std::move(item).value());
            return true;
        });
        if (failure)
            return *failure;
        return QVariant(map);
    }

    Expected<QVariant> array(plist_t node, const KeyPath &path)
    {
        QVariantList list;
        list.reserve(plist_array_get_size(node));
        std::optional<Error> failure;
        forEachChild(node, [&](plist_t child, const char *) {
            // list.size() equals this item's index, because items are appended in order.
            Expected<QVariant> item = value(child, path.child(list.size()));
            if (!item) {
                failure = item.error();
                return false;
            }
            list.append(std::move(item).value());
            return true;
        });
        if (failure)
            return *failure;
        return QVariant(list);
    }

    static Expected<QVariant> integer(plist_t node, const KeyPath &path)
    {
        uint64_t raw = 0;
        plist_get_uint_val(node, &raw);
        const qint64 signedValue = qint64(raw);
        // The library marks unsigned values above the signed range with a
        // different width, which its comparison tells apart from a negative one.
        if (signedValue < 0) {
            const Node probe(plist_new_uint(raw));
            if (!plist_compare_node_value(node, probe.get()))
                return refuse(path, QStringLiteral("the integer is beyond the signed 64-bit range"));
        }
        return QVariant(signedValue);
    }

    Expected<QVariant> date(plist_t node, const KeyPath &path)
    {
        if (m_dateTexts) {
            // Every date node takes the next text, even when that text does not parse, so texts
            // and nodes stay in step. A text that does not parse falls through to the library's
            // parts.
            const QDateTime fromText = detail::dateFromXmlText(m_dateTexts->at(m_nextDate++));
            if (fromText.isValid())
                return QVariant(fromText);
        }
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // detail::dateFromParts answers nothing for the cases it cannot settle from the parts
        // alone; those go to exactDate().
        if (std::optional<QDateTime> fromParts = detail::dateFromParts(seconds, microseconds))
            return QVariant(*fromParts);
        const QDateTime exact = exactDate(node);
        if (!exact.isValid())
            return refuse(path, QStringLiteral("the date cannot be shown as a date"));
        return QVariant(exact);
    }

    // The stored double, for the few dates whose parts the library answers
    // ambiguously: a binary list of the node alone holds it after the marker.
    static QDateTime exactDate(plist_t node)
    {
        // The node alone is copied and written as a binary list, so the stored value sits at a
        // fixed offset.
        const Node copy(plist_copy(node));
        char *raw = nullptr;
        uint32_t length = 0;
        plist_to_bin(copy.get(), &raw, &length);
        const Malloced<char> bytes(raw);
        constexpr uint32_t markerAt = 8;
        // Too short a buffer or an unexpected marker byte answers an invalid date, which date()
        // refuses.
        if (!raw || length < markerAt + 9 || uchar(raw[markerAt]) != 0x33)
            return {};
        quint64 bits = 0;
        // The eight bytes after the marker are read big-endian and copied bit for bit into a
        // double.
        for (uint32_t i = 0; i < 8; ++i)
            bits = (bits << 8) | uchar(raw[markerAt + 1 + i]);
        double seconds = 0;
        std::memcpy(&seconds, &bits, sizeof seconds);
        return detail::dateFromReferenceSeconds(seconds);
    }

    static Error refuse(const KeyPath &path, const QString &reason)
    {
        return makeError(QStringLiteral("%1 cannot be read: %2").arg(path.describe(), reason));
    }

    // A large file repeats a few dozen keys thousands of times; one shared
    // copy of each saves decoding and allocating it again, and the maps'
    // comparisons then often meet the same string data.
    QString internedKey(const char *rawKey)
    {
        // The view ends at the key's first NUL.
        const QByteArrayView bytes(rawKey);
        const auto found = m_keys.constFind(bytes);
        if (found != m_keys.cend())
            return found.value();
        QString key = QString::fromUtf8(bytes);
        // The view must outlive this node's text, so the table keeps its own bytes.
        m_keyBytes.push_back(bytes.toByteArray());
        m_keys.insert(QByteArrayView(m_keyBytes.back()), key);
        return key;
    }

    const QList<QByteArrayView> *m_dateTexts = nullptr;
    qsizetype m_nextDate = 0;
    // Maps each key's bytes to one shared QString.
    QHash<QByteArrayView, QString> m_keys;
    std::deque<QByteArray> m_keyBytes;
};

Expected<Node> parseToNode(const QByteArray &bytes, std::optional<detail::XmlScan> &scan)
{
    plist_t root = nullptr;
    // A "bplist" prefix selects the binary form, and only version "00" is accepted.
    // detail::checkBinary checks the input against the depth, node and size limits before the
    // library reads it.
    if (bytes.startsWith("bplist")) {
        if (!bytes.startsWith("bplist00"))
            return makeError(QStringLiteral("the binary property-list version is not supported"));
        if (Expected<void> checked = detail::checkBinary(bytes, MaxDepth, MaxNodes, MaxBytes * 4); !checked)
            return checked.error();
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    } else {
        // The XML is scanned first against the same limits; the scan is handed back to the caller
        // for its date texts.
        Expected<detail::XmlScan> scanned = detail::scanXml(bytes, MaxDepth, MaxNodes);
        if (!scanned)
            return scanned.error();
        scan = std::move(scanned).value();
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
    }
    // The library leaves `root` null when it cannot read the input.
    if (!root)
        return makeError(QStringLiteral("the text is not a property list"));
    return Node(root);
}

} // namespace

Expected<QVariant> parse(const QByteArray &bytes, const QString &sourceName)
{
    // Covers the library's reading of reals for the whole parse.
    const CNumericLocale cNumbers;
    const auto fail = [&](const QString &reason) {
        return makeError(
            QStringLiteral("\"%1\" is not a readable property list: %2").arg(sourceName, reason));
    };
    // Size is checked before any parsing; every failure message names `sourceName`.
    if (bytes.isEmpty())
        return fail(QStringLiteral("it is empty"));
    if (bytes.size() > MaxBytes)
        return fail(QStringLiteral("it is larger than %1 bytes").arg(MaxBytes));
    std::optional<detail::XmlScan> scan;
    Expected<Node> root = parseToNode(bytes, scan);
    if (!root)
        return fail(root.errorMessage());
    Reader reader(root->get(), scan ? &scan->dateTexts : nullptr);
    Expected<QVariant> value = reader.value(root->get(), KeyPath());
    if (!value)
        return fail(value.errorMessage());
    return value;
}

Expected<QByteArray> serialize(const QVariant &value, Format format)
{
    const CNumericLocale cNumbers;
    // XML is written directly by XmlEmitter where it can.
    if (format == Format::Xml) {
        XmlEmitter emitter;
        if (emitter.build(value))
            return emitter.takeText();
        // A real refusal is returned as it is; only a value the emitter leaves to the library
        // falls through to Writer.
        if (!emitter.needsLibrary())
            return *emitter.error();
    }
    // Used for every binary list, and for XML that holds data values.
    Writer writer(format);
    Expected<Node> root = writer.build(value);
    if (!root)
        return root.error();
    char *raw = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary)
        plist_to_bin(root->get(), &raw, &length);
    else
        plist_to_xml(root->get(), &raw, &length);
    const Malloced<char> owner(raw);
    if (!raw)
        return makeError(QStringLiteral("the property-list writer produced nothing"));
    const QByteArray bytes(raw, qsizetype(length));
    // Binary dates were stored as parts, so only XML gets its date texts replaced.
    if (format == Format::Binary)
        return bytes;
    return writeXmlDates(bytes, writer.xmlDateTexts());
}

Expected<QVariant> normalized(const QVariant &value)
{
    // A round trip through XML gives the value as a later read would see it. Hashes become maps,
    // string lists become lists, integers become qint64, and Decimals become doubles.
    Expected<QByteArray> bytes = serialize(value, Format::Xml);
    if (!bytes)
        return bytes.error();
    return parse(*bytes, QStringLiteral("(value)"));
}

Expected<QVariant> readFile(const QString &path)
{
    // The file is read with the same MaxBytes limit that parse() enforces.
    Expected<QByteArray> bytes = readWholeFile(path, MaxBytes);
    if (!bytes)
        return bytes.error();
    return parse(*bytes, path);
}

Expected<void> writeFile(const QString &path, const QVariant &value, Format format)
{
    Expected<QByteArray> bytes = serialize(value, format);
    // A value that cannot be stored fails before the file is touched, with the path added to the
    // message.
    if (!bytes)
        return makeError(QStringLiteral("Could not write \"%1\": %2").arg(path, bytes.errorMessage()));
    return writeFileAtomically(path, *bytes);
}

} // namespace tavrin::plist
