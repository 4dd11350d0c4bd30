#pragma once

#include <QMap>
#include <QString>

namespace tavrin::QRNFNSString_XML {

// Character (or short text) -> entity. The standard map is "&" "&amp;",
// "<" "&lt;", ">" "&gt;" and '"' "&quot;"; an extra map is merged over it.
using EntityMap = QMap<QString, QString>;

EntityMap standardEntities();

// Removes control characters (tab, line feed and carriage return among them)
// and characters that are not valid Unicode, then replaces each mapped
// character by its entity. Every character is replaced once, so an entity's
// own "&" is never escaped again.
QString qrnfStringByEscapingEntities(const QString &text, const EntityMap &extra = {});
// Replaces each entity of the map by its character in one pass, so "&amp;lt;"
// gives "&lt;" and not "<".
QString qrnfStringByUnescapingEntities(const QString &text, const EntityMap &extra = {});

QString qrnfStringByEscapingStandardXMLEntities(const QString &text);
QString qrnfStringByUnescapingStandardXMLEntities(const QString &text);

} // namespace tavrin::QRNFNSString_XML
