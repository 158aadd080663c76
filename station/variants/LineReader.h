#pragma once
// Lines of a variant file, read in place.

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>
#include <optional>

namespace variantformat {

// Lines end with LF or CR LF; any other CR is dropped from its line. A final
// line without a line break counts; nothing follows a final line break.
class LineReader {
public:
    explicit LineReader(const QByteArray &data) : m_data(data) {}

    // The next line, or nullopt at the end of the file.
    std::optional<QByteArrayView> next()
    {
        const qsizetype size = m_data.size();
        if (m_pos >= size)
            return std::nullopt;
        const char *base = m_data.constData();
        const void *lf = std::memchr(base + m_pos, '\n', size_t(size - m_pos));
        const qsizetype end = lf ? static_cast<const char *>(lf) - base : size;
        QByteArrayView line(base + m_pos, end - m_pos);
        m_lineStart = m_pos;
        m_lineEnd = end;
        m_pos = lf ? end + 1 : size;
        ++m_line;
        if (!line.isEmpty() && line.back() == '\r')
            line.chop(1);
        if (line.contains('\r')) {
            m_scratch.clear();
            for (const char c : line)
                if (c != '\r')
                    m_scratch.append(c);
            return QByteArrayView(m_scratch);
        }
        return line;
    }

    int lineNumber() const { return m_line; }
    // Where the line last returned lies in the data, line break excluded.
    qsizetype lineStart() const { return m_lineStart; }
    qsizetype lineEnd() const { return m_lineEnd; }
    const QByteArray &data() const { return m_data; }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
    qsizetype m_lineStart = 0;
    qsizetype m_lineEnd = 0;
    int m_line = 0;
    QByteArray m_scratch;
};

} // namespace variantformat
