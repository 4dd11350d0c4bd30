#pragma once

#include "foundation/QRNEncrypt.h"
#include "platform/Expected.h"
#include "protocol/ArgumentCoding.h"

#include <QByteArray>

namespace tavrin {

// An argument that travels enciphered under the passphrase of one kind of
// payload. The link carries the payload as it is; sealing and opening are the
// two ends' business, so a payload that does not decipher reaches the
// receiving method as such, which decides what that means.
template <QRNEncrypt::Kind K> class Enciphered {
public:
    static constexpr QRNEncrypt::Kind kind = K;

    Enciphered() = default; // nil
    static Enciphered fromPayload(QByteArray payload)
    {
        Enciphered e;
        e.m_payload = std::move(payload);
        return e;
    }
    static Expected<Enciphered> sealValue(const QVariant &value)
    {
        auto payload = QRNEncrypt::encryptValue(value, K);
        if (!payload)
            return payload.error();
        return fromPayload(std::move(*payload));
    }
    static Expected<Enciphered> sealObject(const ObjectPtr &object)
    {
        auto payload = QRNEncrypt::encryptObject(object, K);
        if (!payload)
            return payload.error();
        return fromPayload(std::move(*payload));
    }

    bool isNull() const { return m_payload.isNull(); }
    const QByteArray &payload() const { return m_payload; }
    Expected<QVariant> openValue() const { return QRNEncrypt::decryptValue(m_payload, K); }
    Expected<ObjectPtr> openObject() const { return QRNEncrypt::decryptObject(m_payload, K); }

private:
    QByteArray m_payload;
};

template <QRNEncrypt::Kind K> struct ArgumentTraits<Enciphered<K>> {
    static QVariant toWire(const Enciphered<K> &value)
    {
        return value.isNull() ? QVariant() : QVariant(value.payload());
    }
    static Expected<Enciphered<K>> fromWire(const QVariant &value, Connection &from)
    {
        auto bytes = ArgumentTraits<QByteArray>::fromWire(value, from);
        if (!bytes)
            return bytes.error();
        return Enciphered<K>::fromPayload(std::move(*bytes));
    }
};

} // namespace tavrin
