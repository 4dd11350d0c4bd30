#pragma once

#include "model/JobEventGroup.h"

namespace tavrin {

// A single job event with taxes: the base of every leaf kind. Its amount comes
// from rate and time, or, with no hours, from an amount set directly (invoice
// summary rows are such events).
class JobEvent : public JobEventGroup {
public:
    JobEvent();
    ~JobEvent() override;

    QString className() const override;
    static const KeyTable &staticKeyTable();
    const KeyTable *keyTable() const override;

    bool expandable() const override;
    bool ratesEditable() const override;
    QString jobEventTypeImage() const override;
    QString mirrorClassName() const override;

    bool isExpense() const override;

    unsigned taxable() const override { return _taxable; }
    void setTaxable(unsigned taxable) { _taxable = taxable; }
    float tax1() const override { return _tax1; }
    void setTax1(float tax) { _tax1 = tax; }
    float tax2() const override { return _tax2; }
    void setTax2(float tax) { _tax2 = tax; }

    double jobEventRate() const override;
    double jobEventEarnings() const override;
    double jobEventEarningsWithoutDiscountApplied() const override;
    double jobEventBalance() const override;
    double earningsFromTaxes1() const override;
    double earningsFromTaxes2() const override;
    double earningsFromCompoundedTaxes2() const override;
    double markupAmount() const override;

    unsigned hours() const override;
    unsigned minutes() const override;
    float quantity() const override;
    QString jobEventTime() const override;
    int jobEventPaid() const override;
    void setJobEventPaid(int paid) override;

    QVariantMap dictionary() const override;
    void loadWithDictionary(const QVariantMap &dictionary) override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

protected:
    // R(x): the current locale's currency rounding.
    static double roundCurrency(double value);
    // Markup, then discount, on an amount already rounded (the plain and
    // quantity kinds share these steps).
    double withMarkup(double amount) const;
    double withMarkupAndDiscount(double amount) const;
    // rate x hours + rate x minutes / 60: what the time is worth before rounding.
    double timeAmount() const;

    float _tax1 = 0;
    float _tax2 = 0;
    unsigned _taxable = 0;
};

} // namespace tavrin
