#pragma once

#include <QByteArray>
#include <QtGlobal>

// A fixed-length raw field. It either shares bytes it does not own or owns a zero-filled copy;
// copying an owning block copies the bytes, copying a sharing block shares them again.
class MRVByteBlock
{
public:
    MRVByteBlock() = default;
    MRVByteBlock(qint16 length, const char *bytes, bool copy);
    MRVByteBlock(const MRVByteBlock &other);
    MRVByteBlock &operator=(const MRVByteBlock &other);
    ~MRVByteBlock();

    qint16 length() const { return m_length; }
    const char *bytes() const { return m_bytes; }
    bool isOwned() const { return m_owned; }
    QByteArray toByteArray() const;

private:
    void copyFrom(const MRVByteBlock &other);
    void release();

    qint16 m_length = 0;
    char *m_bytes = nullptr;
    bool m_owned = false;
};
