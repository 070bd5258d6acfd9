#pragma once

#include <optional>
#include <utility>

namespace quillmot {

// A change to an optional field that keeps "leave it as it is" apart from "clear it". A plain
// optional argument cannot: its absence would have to mean both, and a caller who meant to clear
// a field would silently keep it.
template <typename T> class FieldUpdate {
public:
    // Leaves the field as it is.
    FieldUpdate() = default;

    static FieldUpdate keep() { return {}; }
    static FieldUpdate clear() { return FieldUpdate(Mode::clear, std::nullopt); }
    static FieldUpdate set(T value) { return FieldUpdate(Mode::set, std::move(value)); }
    // The value when there is one; otherwise the field is cleared.
    static FieldUpdate replaceWith(std::optional<T> value) { return value ? set(std::move(*value)) : clear(); }

    bool keepsField() const { return m_mode == Mode::keep; }
    bool clearsField() const { return m_mode == Mode::clear; }
    // The new value; none for keep and clear.
    const std::optional<T> &value() const { return m_value; }

    std::optional<T> appliedTo(const std::optional<T> &current) const
    {
        return m_mode == Mode::keep ? current : m_value;
    }

    friend bool operator==(const FieldUpdate &, const FieldUpdate &) = default;

private:
    enum class Mode { keep, clear, set };

    FieldUpdate(Mode mode, std::optional<T> value)
        : m_mode(mode)
        , m_value(std::move(value))
    {
    }

    Mode m_mode = Mode::keep;
    std::optional<T> m_value;
};

} // namespace quillmot
