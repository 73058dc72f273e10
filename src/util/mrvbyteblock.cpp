/*
 * Pairs a length and a pointer with an ownership flag, which decides whether a copy duplicates or
 * shares the bytes and whether release() frees them. copyFrom() overwrites the fields without
 * freeing, so a block that may own bytes is released first.
 */
#include "util/mrvbyteblock.h"

#include <cstring>

MRVByteBlock::MRVByteBlock(qint16 length, const char *bytes, bool copy)
    : m_length(length)
{
    if (!copy) {
        // The cast only fits the member's type; the shared bytes must outlive this block.
        m_bytes = const_cast<char *>(bytes);
        return;
    }
    const int n = qMax<int>(0, length);
    // At least one byte is allocated, so an owning block's pointer is not null even for length 0
    // or less.
    m_bytes = new char[n > 0 ? n : 1]();
    m_owned = true;
    if (bytes && n > 0)
        std::memcpy(m_bytes, bytes, size_t(n));
}

MRVByteBlock::MRVByteBlock(const MRVByteBlock &other)
{
    copyFrom(other);
}

MRVByteBlock &MRVByteBlock::operator=(const MRVByteBlock &other)
{
    // Self-assignment would otherwise free the bytes it is about to copy.
    if (this == &other)
        return *this;
    release();
    copyFrom(other);
    return *this;
}

MRVByteBlock::~MRVByteBlock()
{
    release();
}

QByteArray MRVByteBlock::toByteArray() const
{
    if (!m_bytes || m_length <= 0)
        return QByteArray();
    return QByteArray(m_bytes, m_length);
}

void MRVByteBlock::copyFrom(const MRVByteBlock &other)
{
    m_length = other.m_length;
    if (!other.m_owned) {
        m_bytes = other.m_bytes;
        m_owned = false;
        return;
    }
    const int n = qMax<int>(0, other.m_length);
    m_bytes = new char[n > 0 ? n : 1]();
    m_owned = true;
    if (other.m_bytes && n > 0)
        std::memcpy(m_bytes, other.m_bytes, size_t(n));
}

void MRVByteBlock::release()
{
    if (m_owned)
        delete[] m_bytes;
    m_length = 0;
    m_bytes = nullptr;
    m_owned = false;
}
