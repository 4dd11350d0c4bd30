#pragma once

#include "documents/PrintInfo.h"
#include "model/AccountActivity.h"
#include "platform/Expected.h"
#include "platform/Object.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class TVRTemplate;
using TVRTemplatePtr = std::shared_ptr<TVRTemplate>;
using TemplatePredicate = std::function<bool(const TVRTemplate &)>;

// A template the tag engine fills: an invoice (and estimate), report or
// statement template, as rich text or HTML, with its print settings and, for
// HTML, its support files (images, style sheets). Stored in the data folder's
// "Templates", one folder per template named by its identifier with the
// extension "tvrtemplate".
class TVRTemplate : public Object {
public:
    enum TemplateType { InvoiceTemplate = 0, ReportTemplate = 1, StatementTemplate = 2 };
    enum TemplateFormat { RichTextFormat = 0, HTMLFormat = 1 };

    TVRTemplate();
    ~TVRTemplate() override;
    TVRTemplate(const TVRTemplate &) = delete;
    TVRTemplate &operator=(const TVRTemplate &) = delete;

    // A new template with every key of the dictionary that is a property of a
    // template set on it (others, such as "hideFromDefaultSet", are ignored).
    static TVRTemplatePtr initWithDictionary(const QVariantMap &dictionary);

    QString className() const override;
    static const KeyTable &staticKeyTable();
    const KeyTable *keyTable() const override;

    // Fields

    int templateType() const { return _templateType; }
    void setTemplateType(int type) { _templateType = type; }
    int templateFormat() const { return _templateFormat; }
    void setTemplateFormat(int format) { _templateFormat = format; }
    QString uniqueIdentifier() const { return _uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { _uniqueIdentifier = identifier; }
    QByteArray RTFData() const { return _RTFData; }
    void setRTFData(const QByteArray &data) { _RTFData = data; }
    QString HTMLString() const { return _HTMLString; }
    void setHTMLString(const QString &html) { _HTMLString = html; }
    QString name() const { return _name; }
    void setName(const QString &name) { _name = name; }
    QByteArray printInfoData() const { return _printInfoData; }
    void setPrintInfoData(const QByteArray &data) { _printInfoData = data; }
    QUrl URLRequest() const { return _URLRequest; }
    void setURLRequest(const QUrl &url) { _URLRequest = url; }
    QByteArray supportingFilesData() const { return _supportingFilesData; }
    void setSupportingFilesData(const QByteArray &data) { _supportingFilesData = data; }
    QString tempHTMLString() const { return _tempHTMLString; }
    void setTempHTMLString(const QString &html) { _tempHTMLString = html; }
    qint64 index() const { return _index; }
    void setIndex(qint64 index) { _index = index; }
    // The thumbnail as TIFF bytes; empty data clears it.
    QByteArray thumbnailImageData() const { return _thumbnailImageData; }
    void setThumbnailImageData(const QByteArray &data) { _thumbnailImageData = data; }
    QByteArray cachedPDFData() const { return _cachedPDFData; }
    void setCachedPDFData(const QByteArray &data) { _cachedPDFData = data; }

    // A new page setup from printInfoData at each call; null without one.
    std::optional<PrintInfo> printInfo() const;

    // Derived values

    // 4 when the HTML source marks body or header blocks for pagination
    // (class="tavrin_body" / class="tavrin_header", in any case), else 3.
    int templateVersion() const;
    QString typeName() const;
    QString templateTypeName() const;
    void setTemplateTypeName(const QString &ignored) { }
    // The list cell's text: the name in the main title style (13 pt label
    // font, black), then "format - kind" in the subtitle style (10 pt, grey).
    ActivityText attributedTitle() const;
    QString deleteMessageTitle() const;
    QString deleteMessage() const;

    static QString pathExtension();
    static TemplatePredicate invoiceTemplatesPredicate();
    static TemplatePredicate reportTemplatesPredicate();
    static TemplatePredicate statementTemplatesPredicate();

    // Stored forms

    // The "Attributes" content and the keyed form. For an HTML template it
    // embeds the plain files its folder in "Templates" holds at this moment.
    QVariantMap dictionary() const;
    // What a client sends to add a template: the support files it carries.
    QVariantMap dictionaryToSendToServer() const;
    QVariantMap indexDictionary() const;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

    // Folders

    // "Templates/<identifier>.tvrtemplate"; null when the identifier cannot
    // name a folder.
    QString folderPath() const;
    // The display copy on this machine, inside the private temporary folder.
    QString tempFolderPath() const;
    Expected<void> writeToDisk();
    Expected<void> writeToDiskAtPath(const QString &path) const;
    Expected<void> writeSupportingFilesToDisk() const;
    Expected<void> writeToDeleteDirectory() const;
    Expected<void> writeLocalFilesToDisk();
    Expected<void> writeTempIndexFileLocallyUpdateURLRequest(bool updateRequest);
    void updateURLRequest();

    // Support files: an archive of [{"data", "fileName"}] of a folder's plain
    // files, "Attributes" and sub-folders left out.
    QByteArray archivedSupportFiles() const;
    static QByteArray archivedSupportFilesFromPath(const QString &folder);
    // Writes each archived file into the folder; nothing at all for no data.
    static Expected<void> writeFileDataToPath(const QByteArray &archive, const QString &folder);

    // Bundle templates

    // The bundle's default template folder for the type and format; null for
    // a type without defaults.
    QString defaultTemplatePath() const;
    void loadDefaultTemplate();
    // Takes a template folder's attributes (keeping the receiver's identifier),
    // its source and, for HTML, its support files.
    void setValuesFromTemplateAtPath(const QString &folder);
    // false only when the folder's attributes hide it from the default set.
    static bool templateAtPathIsPartOfDefaults(const QString &folder);
    // The folder holding the bundle's template folders: $TAVRIN_RESOURCES_DIR
    // when set, else the resources this program was built with, + "/templates".
    static QString bundleTemplatesPath();

private:
    void applyDictionary(const QVariantMap &dictionary);

    int _templateType = InvoiceTemplate;
    int _templateFormat = RichTextFormat;
    QString _uniqueIdentifier;
    QByteArray _RTFData;
    QString _HTMLString;
    QString _name;
    QByteArray _printInfoData;
    QUrl _URLRequest;
    QByteArray _supportingFilesData;
    QString _tempHTMLString;
    qint64 _index = -1;
    QByteArray _thumbnailImageData;
    QByteArray _cachedPDFData;
};

} // namespace tavrin
