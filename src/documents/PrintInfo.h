#pragma once

#include <QByteArray>
#include <QVariantMap>

#include <optional>

namespace tavrin {

// A page setup as documents and templates keep it: paper, orientation,
// margins and pagination, in points. Its archived form is a keyed (CBOR)
// archive of its dictionary; windows turn it into the printer's page layout.
struct PrintInfo {
    enum Pagination { AutoPagination = 0, FitPagination = 1, ClipPagination = 2 };
    enum Orientation { Portrait = 0, Landscape = 1 };

    double paperWidth = 612.0;
    double paperHeight = 792.0;
    int orientation = Portrait;
    int horizontalPagination = ClipPagination;
    int verticalPagination = AutoPagination;
    bool horizontallyCentered = true;
    bool verticallyCentered = true;
    double leftMargin = 72.0;
    double rightMargin = 72.0;
    double topMargin = 90.0;
    double bottomMargin = 90.0;

    bool operator==(const PrintInfo &other) const = default;

    QVariantMap dictionary() const;
    // Missing keys keep the defaults above; values of the wrong type are ignored.
    static PrintInfo fromDictionary(const QVariantMap &dictionary);

    QByteArray archivedData() const;
    // Null for data that is no archived page setup.
    static std::optional<PrintInfo> fromArchivedData(const QByteArray &data);

    // The process's shared page setup: what a document without one of its own
    // prints with. Its paper follows the locale (Letter where the locale
    // measures in inches, else A4) until changed.
    static PrintInfo &shared();
};

} // namespace tavrin
