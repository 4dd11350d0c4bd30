/*
 * Tests TVRTemplate and TVRTemplateList against template folders on disk. Each folder is named
 * "<identifier>.tvrtemplate" under the list's save path and holds an "Attributes" plist plus the
 * template's files. Support files travel as a keyed archive: a list of maps with "fileName" and
 * "data". The tests cover listing folders and filling in indexes, version detection from HTML,
 * names and messages, packing and unpacking support files, writing, reloading and deleting,
 * refusing identifiers that cannot name a folder, the temporary display copy, keyed archiving, and
 * the bundled defaults.
 */
#include "DocumentsTestSupport.h"
#include "documents/RtfdPackage.h"
#include "documents/TVRTemplate.h"
#include "documents/TVRTemplateList.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

namespace tavrin {
namespace {

using ::testing::ElementsAre;

class TemplateTest : public DocumentsTest {
protected:
    static QString templateFolder(const QString &name)
    {
        return TVRTemplateList::savePath() + QLatin1Char('/') + name + QStringLiteral(".tvrtemplate");
    }
    static void writeTemplateFolder(const QString &name, const QVariantMap &attributes)
    {
        // writeTemplateFolder uses ASSERT inside a void helper, so a failure ends only the helper;
        // the test then continues without that folder.
        ASSERT_TRUE(QDir().mkpath(templateFolder(name)));
        ASSERT_TRUE(plist::writeFile(templateFolder(name) + "/Attributes", attributes));
    }
    // The file names and contents of a support-file archive, in order.
    static std::vector<std::pair<QString, QByteArray>> filesIn(const QByteArray &archive)
    {
        std::vector<std::pair<QString, QByteArray>> files;
        const auto list = KeyedUnarchiver::unarchiveValue(archive);
        // An archive that is not a list records a failure and returns no files, so the caller's
        // own checks still run.
        EXPECT_TRUE(list && list->typeId() == QMetaType::QVariantList);
        if (list) {
            for (const QVariant &element : list->toList())
                files.emplace_back(element.toMap().value("fileName").toString(),
                    element.toMap().value("data").toByteArray());
        }
        return files;
    }
};

// Only folders ending in ".tvrtemplate" are read, and the folder name wins over a
// "uniqueIdentifier" attribute.
TEST_F(TemplateTest, FolderNameIsTheIdentifierAndIndexesFillGaps)
{
    writeTemplateFolder(
        "a-first", { { "uniqueIdentifier", "someone-else" }, { "index", 5 }, { "name", "First" } });
    writeTemplateFolder("b-second", { { "templateType", 1 } });
    writeTemplateFolder(
        "c-third", { { "index", -1 }, { "hideFromDefaultSet", true }, { "templateFormat", 1 } });
    writeTemplateFolder("d-fourth", { { "index", 5 } });
    QDir().mkpath(TVRTemplateList::savePath() + "/not-a-template");
    QDir().mkpath(templateFolder("e-no-attributes"));
    ASSERT_TRUE(writeFileAtomically(templateFolder("c-third") + "/index.html", "<p>caf\xc3\xa9</p>"));

    TVRTemplateList &list = TVRTemplateList::sharedTemplateList();
    std::vector<std::tuple<QString, qint64>> seen;
    for (const TVRTemplatePtr &t : list.templates())
        seen.emplace_back(t->uniqueIdentifier(), t->index());
    // Templates are listed in folder-name order. Indexes given explicitly are kept, including a
    // duplicate 5. A missing or negative index takes the template's 0-based position: b-second
    // becomes 1, c-third becomes 2, e-no-attributes becomes 4.
    EXPECT_THAT(seen,
        ElementsAre(std::tuple { "a-first", 5 }, std::tuple { "b-second", 1 }, std::tuple { "c-third", 2 },
            std::tuple { "d-fourth", 5 }, std::tuple { "e-no-attributes", 4 }));
    EXPECT_EQ(list.templates()[0]->name(), "First");
    EXPECT_EQ(list.templates()[1]->templateType(), TVRTemplate::ReportTemplate);
    // index.html is read as UTF-8, so the two bytes after "caf" come back as one character.
    EXPECT_EQ(list.templates()[2]->HTMLString(), QString::fromUtf8("<p>caf\xc3\xa9</p>"));
    // Without a rich-text package a template holds an empty document.
    EXPECT_EQ(list.templates()[1]->RTFData(), RtfdPackage::emptyDocumentData());
    // A folder without an Attributes file still loads, under the default name.
    EXPECT_EQ(list.templates()[4]->name(), "Default");

    writeTemplateFolder("f-later", {});
    list.reloadTemplatesFromDisk();
    // A reload picks up a folder added after the first scan.
    EXPECT_EQ(list.templates().size(), 6u);
}

TEST_F(TemplateTest, TemplateVersion)
{
    struct Case {
        int format;
        QString html;
        int version;
    };
    // Rich text is always version 3. HTML is version 4 when it contains the header id or the body
    // class; the uppercase markup counts. A longer class name ("tavrin_bodywork") or single quotes
    // around the class do not count.
    const Case cases[] = {
        { TVRTemplate::RichTextFormat, QString(), 3 },
        { TVRTemplate::HTMLFormat, "<div class=\"tavrin_header\" id=\"tavrin_header_all\"></div>", 4 },
        { TVRTemplate::HTMLFormat, "<TABLE CLASS=\"TAVRIN_BODY\"></TABLE>", 4 },
        { TVRTemplate::HTMLFormat, "<div class=\"tavrin_bodywork\"></div>", 3 },
        { TVRTemplate::HTMLFormat, "<div class='tavrin_body'></div>", 3 },
    };
    for (const Case &c : cases) {
        TVRTemplate t;
        t.setTemplateFormat(c.format);
        t.setHTMLString(c.html);
        EXPECT_EQ(t.templateVersion(), c.version) << c.html.toStdString();
    }
}

TEST_F(TemplateTest, NamesAndMessages)
{
    TVRTemplate t;
    EXPECT_EQ(t.index(), -1);
    EXPECT_EQ(t.name(), "Default");
    ASSERT_TRUE(t.printInfo());
    EXPECT_EQ(t.printInfo()->leftMargin, 72.0);
    EXPECT_EQ(t.printInfo()->topMargin, 72.0);
    EXPECT_EQ(t.printInfo()->horizontalPagination, PrintInfo::FitPagination);
    EXPECT_FALSE(t.printInfo()->horizontallyCentered);
    // The template uses its own print setup with 72-point margins and fit pagination, and leaves
    // the shared setup unchanged.
    EXPECT_NE(PrintInfo::shared().topMargin, 72.0); // the shared setup is left alone

    for (const auto &[type, message, kind] : {
             std::tuple { 0, "Are you sure you want to delete the selected invoice templates?", "Invoice" },
             std::tuple { 1, "Are you sure you want to delete the selected report templates?", "Report" },
             std::tuple { 2, "Are you sure you want to delete the selected report templates?", "Statement" },
         }) {
        t.setTemplateType(type);
        EXPECT_EQ(t.deleteMessage(), message);
        EXPECT_EQ(t.templateTypeName(), kind);
    }
    t.setTemplateFormat(TVRTemplate::HTMLFormat);
    // The title uses the last type set in the loop (2) and the HTML format.
    EXPECT_EQ(plainText(t.attributedTitle()), "Default\nHTML - Statement");
    std::vector<ActivityTextStyle> styles;
    for (const ActivityTextRun &run : t.attributedTitle())
        styles.push_back(run.style);
    EXPECT_THAT(styles, ElementsAre(ActivityTextStyle::TemplateTitle, ActivityTextStyle::TemplateSubtitle));
    EXPECT_EQ(
        t.indexDictionary(), (QVariantMap { { "uniqueIdentifier", t.uniqueIdentifier() }, { "index", -1 } }));
}

TEST_F(TemplateTest, SupportFilesInTheDictionary)
{
    TVRTemplate rich;
    // A rich-text template has no support-file entry at all. An HTML template with an empty folder
    // carries an empty list.
    EXPECT_FALSE(rich.dictionary().contains("supportingFilesData"));

    TVRTemplate html;
    html.setTemplateFormat(TVRTemplate::HTMLFormat);
    EXPECT_TRUE(filesIn(html.dictionary().value("supportingFilesData").toByteArray()).empty());

    // The folder's plain files travel, "Attributes", sub-folders and links do not.
    const QString folder = html.folderPath();
    ASSERT_TRUE(writeFileAtomically(folder + "/style.css", "p {}"));
    ASSERT_TRUE(writeFileAtomically(folder + "/Attributes", "x"));
    ASSERT_TRUE(QDir().mkpath(folder + "/RichText.rtfd"));
    ASSERT_TRUE(writeFileAtomically(dataFolderPath() + "/private.txt", "secret"));
    ASSERT_TRUE(QFile::link(dataFolderPath() + "/private.txt", folder + "/linked.txt"));
    // Only style.css is packed. Attributes, the subfolder and the symbolic link to a file outside
    // the folder are left out.
    EXPECT_THAT(filesIn(html.dictionary().value("supportingFilesData").toByteArray()),
        ElementsAre(std::pair { QString("style.css"), QByteArray("p {}") }));

    // What a client sends carries the files it holds in memory instead.
    html.setSupportingFilesData(TVRTemplate::archivedSupportFilesFromPath(QString()));
    // archivedSupportFilesFromPath with an empty path gives an empty list. A null array removes
    // the key from what is sent.
    EXPECT_TRUE(filesIn(html.dictionaryToSendToServer().value("supportingFilesData").toByteArray()).empty());
    html.setSupportingFilesData(QByteArray());
    EXPECT_FALSE(html.dictionaryToSendToServer().contains("supportingFilesData"));
}

TEST_F(TemplateTest, WritingSupportFilesStaysInsideTheFolder)
{
    const QString folder = dataFolderPath() + "/support";
    // Null data counts as success and does not create the folder.
    EXPECT_TRUE(TVRTemplate::writeFileDataToPath(QByteArray(), folder));
    EXPECT_FALSE(QFileInfo::exists(folder));

    const QVariantList files {
        QVariantMap { { "fileName", "logo.tiff" }, { "data", QByteArray("II*") } },
        QVariantMap { { "fileName", "../escaped.txt" }, { "data", QByteArray("x") } },
        QVariantMap { { "fileName", "/tmp/absolute.txt" }, { "data", QByteArray("x") } },
        QVariantMap { { "fileName", ".." }, { "data", QByteArray("x") } },
        QVariantMap { { "fileName", "text.css" }, { "data", "not data" } },
    };
    console.clear();
    // Four of the five entries are refused: the relative escape, the absolute path, "..", and text
    // given where bytes are expected. The call returns false but still writes logo.tiff, and it
    // logs one line per refused entry.
    EXPECT_FALSE(TVRTemplate::writeFileDataToPath(KeyedArchiver::archivedDataWithRootValue(files), folder));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList { "logo.tiff" });
    EXPECT_FALSE(QFileInfo::exists(dataFolderPath() + "/escaped.txt"));
    EXPECT_EQ(console.lines().count("couldn't write supporting file for HTML template"), 4);
}

TEST_F(TemplateTest, WriteReloadAndDelete)
{
    auto html = std::make_shared<TVRTemplate>();
    html->setTemplateFormat(TVRTemplate::HTMLFormat);
    html->setHTMLString("<div class=\"tavrin_body\">[CLIENT NAME]</div>");
    html->setSupportingFilesData(KeyedArchiver::archivedDataWithRootValue(
        QVariantList { QVariantMap { { "fileName", "style.css" }, { "data", QByteArray("b {}") } } }));
    ASSERT_TRUE(html->writeToDisk());
    auto rich = std::make_shared<TVRTemplate>();
    rich->setRTFData("{\\rtf1 <CLIENT NAME>}");
    ASSERT_TRUE(rich->writeToDisk());

    // The attributes embed the support files written just before them.
    const auto attributes = plist::readFile(html->folderPath() + "/Attributes");
    ASSERT_TRUE(attributes);
    EXPECT_EQ(filesIn(attributes->toMap().value("supportingFilesData").toByteArray()).size(), 1u);
    // After writeToDisk the request points at index.html in the temporary folder; after
    // writeLocalFilesToDisk it points at temp.html instead.
    EXPECT_EQ(html->URLRequest().toLocalFile(), html->tempFolderPath() + "/index.html");

    TVRTemplateList &list = TVRTemplateList::sharedTemplateList();
    ASSERT_EQ(list.templates().size(), 2u);
    const TVRTemplatePtr loadedHtml
        = list.templates()[list.indexOfTemplateWithIdentifier(html->uniqueIdentifier())];
    const TVRTemplatePtr loadedRich
        = list.templates()[list.indexOfTemplateWithIdentifier(rich->uniqueIdentifier())];
    EXPECT_EQ(loadedHtml->HTMLString(), html->HTMLString());
    // The body class is double-quoted "tavrin_body", so the reloaded template is version 4.
    EXPECT_EQ(loadedHtml->templateVersion(), 4);
    EXPECT_EQ(loadedRich->RTFData(), rich->RTFData());

    ASSERT_TRUE(html->writeToDeleteDirectory());
    // writeToDeleteDirectory moves the folder out of the save path, so a reload finds only the
    // rich-text template.
    EXPECT_FALSE(QFileInfo::exists(html->folderPath()));
    list.reloadTemplatesFromDisk();
    EXPECT_EQ(list.templates().size(), 1u);
}

TEST_F(TemplateTest, IdentifiersThatCannotNameAFolderAreRefused)
{
    // An identifier that climbs out of the folder, one that contains a slash, and an empty one are
    // each refused by all three write paths.
    for (const QString &identifier : { QStringLiteral("../../escape"), QStringLiteral("a/b"), QString() }) {
        auto t = TVRTemplate::initWithDictionary(
            { { "uniqueIdentifier", identifier }, { "templateFormat", 1 } });
        t->setHTMLString("x");
        EXPECT_FALSE(t->writeToDisk()) << identifier.toStdString();
        EXPECT_FALSE(t->writeToDeleteDirectory()) << identifier.toStdString();
        EXPECT_FALSE(t->writeLocalFilesToDisk()) << identifier.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dataFolderPath() + "/escape.tvrtemplate"));
    // Nothing is created, not even the save path itself.
    EXPECT_FALSE(QFileInfo::exists(TVRTemplateList::savePath()));
}

TEST_F(TemplateTest, DisplayCopyInThePrivateTemporaryFolder)
{
    TVRTemplate t;
    t.setTemplateFormat(TVRTemplate::HTMLFormat);
    t.setHTMLString("<p>[CLIENT NAME]</p>");
    t.setSupportingFilesData(KeyedArchiver::archivedDataWithRootValue(
        QVariantList { QVariantMap { { "fileName", "style.css" }, { "data", QByteArray("b {}") } } }));
    ASSERT_TRUE(t.writeLocalFilesToDisk());
    EXPECT_EQ(t.URLRequest().toLocalFile(), t.tempFolderPath() + "/temp.html");
    EXPECT_EQ(readWholeFile(t.tempFolderPath() + "/temp.html").value(), "<p>[CLIENT NAME]</p>");
    EXPECT_TRUE(QFileInfo::exists(t.tempFolderPath() + "/style.css"));
    // The temporary folder must not be readable by the group or by others.
    EXPECT_EQ(
        QFileInfo(TVRTemplateList::tempSavePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    t.setTempHTMLString("<p>Jane</p>");
    // Writing the temporary index replaces temp.html with the filled-in HTML.
    ASSERT_TRUE(t.writeTempIndexFileLocallyUpdateURLRequest(true));
    EXPECT_EQ(readWholeFile(t.tempFolderPath() + "/temp.html").value(), "<p>Jane</p>");
    QDir(t.tempFolderPath()).removeRecursively();
}

TEST_F(TemplateTest, KeyedArchiveCarriesTheStoredDictionary)
{
    auto t = TVRTemplate::initWithDictionary({ { "templateType", 2 }, { "name", "Mine" },
        { "thumbnailImageData", QByteArray("TIFF") }, { "hideFromDefaultSet", true } });
    const auto decoded = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedDataWithRootObject(t));
    ASSERT_TRUE(decoded);
    const auto copy = std::dynamic_pointer_cast<TVRTemplate>(decoded.value());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->dictionary(), t->dictionary());
    EXPECT_EQ(copy->thumbnailImageData(), "TIFF");
    // hideFromDefaultSet is accepted on input but is not part of the stored dictionary.
    EXPECT_FALSE(t->dictionary().contains("hideFromDefaultSet"));
}

TEST_F(TemplateTest, EveryBundleTemplateLoads)
{
    struct Case {
        int type;
        int format;
        int version;
    };
    // Every combination of type 0 to 2 with format 0 or 1 has a bundled folder. Rich text loads as
    // version 3 and HTML as version 4.
    const Case cases[] = {
        { 0, 0, 3 },
        { 0, 1, 4 },
        { 1, 0, 3 },
        { 1, 1, 4 },
        { 2, 0, 3 },
        { 2, 1, 4 },
    };
    for (const Case &c : cases) {
        TVRTemplate t;
        t.setTemplateType(c.type);
        t.setTemplateFormat(c.format);
        const QString identifier = t.uniqueIdentifier();
        ASSERT_TRUE(QFileInfo(t.defaultTemplatePath()).isDir()) << t.defaultTemplatePath().toStdString();
        EXPECT_TRUE(TVRTemplate::templateAtPathIsPartOfDefaults(t.defaultTemplatePath()));
        t.loadDefaultTemplate();
        // Loading a default keeps the template's own identifier, type and format.
        EXPECT_EQ(t.uniqueIdentifier(), identifier);
        EXPECT_EQ(t.templateType(), c.type);
        EXPECT_EQ(t.templateFormat(), c.format);
        EXPECT_EQ(t.templateVersion(), c.version);
        if (c.format == TVRTemplate::HTMLFormat) {
            EXPECT_THAT(filesIn(t.supportingFilesData()).size(), 2u); // index.html and style.css
            ASSERT_TRUE(t.printInfo());
            // A bundled HTML template sets a left margin of 0.
            EXPECT_EQ(t.printInfo()->leftMargin, 0.0); // paginated: no page margins
        } else {
            EXPECT_TRUE(t.RTFData().startsWith("{\\rtf1"));
            EXPECT_NE(t.RTFData(), RtfdPackage::emptyDocumentData());
        }
    }
    TVRTemplate none;
    none.setTemplateType(3);
    // Type 3 has no bundled template, so the path is null.
    EXPECT_TRUE(none.defaultTemplatePath().isNull());
}

TEST_F(TemplateTest, DefaultTemplatesAreInstalledAndWritten)
{
    TVRTemplateList &list = TVRTemplateList::sharedTemplateList();
    ASSERT_TRUE(list.templates().empty());
    list.installDefaultTemplates();
    ASSERT_EQ(list.templates().size(), 2u);
    EXPECT_EQ(list.templates()[0]->templateType(), TVRTemplate::InvoiceTemplate);
    // Installing defaults adds an invoice template and then a report template. They are written to
    // disk, since a reload still finds both.
    EXPECT_EQ(list.templates()[1]->templateType(), TVRTemplate::ReportTemplate);
    list.reloadTemplatesFromDisk();
    EXPECT_EQ(list.templates().size(), 2u);
}

} // namespace
} // namespace tavrin
