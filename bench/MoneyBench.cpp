// Reading typed money: 100,000 texts in the groupings people type, made from a
// fixed seed so every run reads the same workload.
#include "foundation/QRNLocalizedNumberFormatter.h"
#include "foundation/XNSDecimalNumber.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr int kTexts = 100000;

// Inserts the separator every three digits from the right. For example, 1234567 with '.' gives
// "1.234.567", while three digits or fewer get none. Units are never negative here, so no sign
// gets in the way.
QString grouped(qint64 units, QChar separator)
{
    QString digits = QString::number(units);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, separator);
    return digits;
}

const QStringList &typedMoney()
{
    // The fixed seed gives the same list on every run, and each of the eight styles is equally
    // likely.
    static const QStringList texts = [] {
        std::mt19937_64 random(20260315);
        std::uniform_int_distribution<qint64> units(0, 9999999);
        std::uniform_int_distribution<int> cents(0, 99);
        std::uniform_int_distribution<int> style(0, 7);
        QStringList list;
        list.reserve(kTexts);
        for (int i = 0; i < kTexts; ++i) {
            const qint64 u = units(random);
            const QString c = QString::number(cents(random)).rightJustified(2, QLatin1Char('0'));
            // The styles cover dot grouping with comma cents, comma with dot, apostrophe with dot,
            // space with comma, a dollar amount without cents, an ungrouped negative, narrow
            // no-break space grouping with a euro suffix, and a short form.
            switch (style(random)) {
            case 0:
                list.append(grouped(u, QLatin1Char('.')) + QLatin1Char(',') + c);
                break;
            case 1:
                list.append(grouped(u, QLatin1Char(',')) + QLatin1Char('.') + c);
                break;
            case 2:
                list.append(grouped(u, QLatin1Char('\'')) + QLatin1Char('.') + c);
                break;
            case 3:
                list.append(grouped(u, QLatin1Char(' ')) + QLatin1Char(',') + c);
                break;
            case 4:
                list.append(QStringLiteral("$ ") + QString::number(u));
                break;
            case 5:
                list.append(QLatin1Char('-') + QString::number(u) + QLatin1Char('.') + c);
                break;
            case 6:
                list.append(grouped(u, QChar(0x202f)) + QLatin1Char(',') + c + QStringLiteral(" €"));
                break;
            default:
                // Short form: the units modulo 1000 and only the first cent digit. For example,
                // 1234567 with cents "05" gives "567,0".
                list.append(QString::number(u % 1000) + QLatin1Char(',') + c.left(1));
                break;
            }
        }
        return list;
    }();
    return texts;
}

void reportPerText(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * kTexts);
    state.counters["per_text"] = benchmark::Counter(
        double(state.iterations()) * kTexts, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DecimalNumberFromCurrencyString(benchmark::State &state)
{
    const QStringList &texts = typedMoney();
    for (auto _ : state) {
        for (const QString &text : texts)
            benchmark::DoNotOptimize(tavrin::XNSDecimalNumber::decimalNumberFromCurrencyString(text));
    }
    reportPerText(state);
}
BENCHMARK(BM_DecimalNumberFromCurrencyString)->Unit(benchmark::kMillisecond);

// The same texts through a money field's formatter (locale money format, then
// plain numbers, then spelled-out numbers, with typed arithmetic).
void BM_MoneyFieldFormatter(benchmark::State &state)
{
    const QStringList &texts = typedMoney();
    // Made once, outside the timed loop, with the German locale, so setting up the formatter is
    // not timed.
    tavrin::QRNLocalizedNumberFormatter formatter;
    formatter.setLocale(QLocale(QStringLiteral("de_DE")));
    for (auto _ : state) {
        for (const QString &text : texts) {
            QVariant value;
            // Each text writes into a new QVariant; the returned result is kept so the call is not
            // dropped.
            benchmark::DoNotOptimize(
                formatter.getObjectValueForStringRangeError(&value, text, nullptr, nullptr));
        }
    }
    reportPerText(state);
}
BENCHMARK(BM_MoneyFieldFormatter)->Unit(benchmark::kMillisecond);

} // namespace
