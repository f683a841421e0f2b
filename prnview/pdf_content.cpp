#include "pdf_content.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

bool same(double a, double b) {
    return std::fabs(a - b) <= join_slack_in;
}

bool by_row(const Rect& a, const Rect& b) {
    if (a.y0 != b.y0)
        return a.y0 < b.y0;
    if (a.y1 != b.y1)
        return a.y1 < b.y1;
    return a.x0 < b.x0;
}

// Rectangles in order of their rows (top, then bottom, then left). Rules
// are printed down the page, so they mostly come in that order: they are
// put in order by insertion while that stays cheap, by a sort otherwise.
// Rectangles alike in all three are joined alike in either order.
void order_by_row(std::vector<Rect>& rects) {
    std::size_t moves = 0, most = 4 * rects.size() + 64;
    for (std::size_t k = 1; k < rects.size(); ++k) {
        if (!by_row(rects[k], rects[k - 1]))
            continue;
        Rect r = rects[k];
        std::size_t at = k;
        do {
            rects[at] = rects[at - 1];
            --at;
        } while (at > 0 && by_row(r, rects[at - 1]));
        rects[at] = r;
        moves += k - at;
        if (moves > most) {
            std::sort(rects.begin(), rects.end(), by_row);
            return;
        }
    }
}

// Paths are laid on a grid of 1/256 unit of the space they are drawn in (a
// point on the page, a point of the character size in a glyph): a corner
// at its nearest grid point, the far corner by the width and height
// rounded to the grid.
std::int64_t on_grid(double at) {
    return std::llrint(at * 256);
}

constexpr std::uint32_t no_lane = 0xFFFFFFFF;

std::size_t lane_hash(double left, double right) {
    auto bits = [](double v) {
        std::uint64_t b;
        v += 0.0; // -0 is +0
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    return static_cast<std::size_t>(
        ((bits(left) * 0x9E3779B97F4A7C15u ^ bits(right)) * 0xC2B2AE3D27D4EB4Fu) >> 32);
}

} // namespace

// The number of a column (its left and right), by a hash of its edges;
// columns are numbered as they are first met.
std::uint32_t RectJoiner::lane_number(const Lane& lane) {
    std::size_t mask = slots_.size() - 1;
    std::size_t at = lane_hash(lane.first, lane.second) & mask;
    while (slots_[at] != no_lane) {
        if (lanes_[slots_[at]] == lane)
            return slots_[at];
        at = (at + 1) & mask;
    }
    auto number = static_cast<std::uint32_t>(lanes_.size());
    slots_[at] = number;
    lanes_.push_back(lane);
    if (2 * lanes_.size() > slots_.size())
        rehash();
    return number;
}

void RectJoiner::rehash() {
    slots_.assign(2 * slots_.size(), no_lane);
    std::size_t mask = slots_.size() - 1;
    for (std::uint32_t k = 0; k < lanes_.size(); ++k) {
        std::size_t at = lane_hash(lanes_[k].first, lanes_[k].second) & mask;
        while (slots_[at] != no_lane)
            at = (at + 1) & mask;
        slots_[at] = k;
    }
}

// Rectangles in order of their rows put in order of their columns (left,
// then right, then top): a column's rectangles are already in order of
// their tops, so they are only gathered column by column, the columns,
// which are few, in order.
void RectJoiner::order_by_column(std::vector<Rect>& rects) {
    lanes_.clear();
    slots_.assign(64, no_lane);
    lane_of_.resize(rects.size());
    for (std::size_t k = 0; k < rects.size(); ++k)
        lane_of_[k] = lane_number(Lane{rects[k].x0, rects[k].x1});
    sorted_.resize(lanes_.size());
    rank_.resize(lanes_.size());
    for (std::uint32_t k = 0; k < sorted_.size(); ++k)
        sorted_[k] = k;
    std::sort(sorted_.begin(), sorted_.end(),
              [&](std::uint32_t a, std::uint32_t b) { return lanes_[a] < lanes_[b]; });
    for (std::uint32_t k = 0; k < sorted_.size(); ++k)
        rank_[sorted_[k]] = k;
    starts_.assign(lanes_.size() + 1, 0);
    for (std::size_t k = 0; k < rects.size(); ++k) {
        lane_of_[k] = rank_[lane_of_[k]];
        ++starts_[lane_of_[k] + 1];
    }
    for (std::size_t k = 1; k < starts_.size(); ++k)
        starts_[k] += starts_[k - 1];
    ordered_.resize(rects.size());
    for (std::size_t k = 0; k < rects.size(); ++k)
        ordered_[starts_[lane_of_[k]]++] = rects[k];
    rects.swap(ordered_);
}

void RectJoiner::join(std::vector<Rect>& rects) {
    auto join = [&](bool across) {
        // By lane, then along it.
        if (across)
            order_by_row(rects);
        else
            order_by_column(rects); // the rows' order is left by the pass across
        std::size_t kept = 0;
        for (std::size_t k = 0; k < rects.size(); ++k) {
            if (kept > 0) {
                Rect& last = rects[kept - 1];
                const Rect& next = rects[k];
                bool same_lane = across ? same(last.y0, next.y0) && same(last.y1, next.y1)
                                        : same(last.x0, next.x0) && same(last.x1, next.x1);
                if (same_lane && across && next.x0 <= last.x1 + join_slack_in) {
                    last.x1 = std::max(last.x1, next.x1);
                    continue;
                }
                if (same_lane && !across && next.y0 <= last.y1 + join_slack_in) {
                    last.y1 = std::max(last.y1, next.y1);
                    continue;
                }
            }
            rects[kept++] = rects[k];
        }
        rects.resize(kept);
    };
    join(true);
    join(false);
}

void put_fill(Content& out, const std::vector<Rect>& rects, const PathGrid& grid) {
    auto coordinate = [](char* to, std::int64_t v, double unit) {
        return format_coordinate(to, static_cast<double>(v) / 256 / unit);
    };
    for (const Rect& r : rects) {
        std::int64_t x0 = on_grid(grid.scale_x * r.x0 + grid.shift_x);
        std::int64_t y0 = on_grid(grid.scale_y * r.y0);
        std::int64_t w = on_grid(grid.scale_x * (r.x1 - r.x0));
        std::int64_t h = on_grid(grid.scale_y * (r.y1 - r.y0));
        char* to = out.room(8 * (number_chars + 4) + 8);
        if (rects.size() == 1) {
            to = coordinate(to, x0, grid.unit_x);
            *to++ = ' ';
            to = coordinate(to, y0, grid.unit_y);
            *to++ = ' ';
            to = coordinate(to, w, grid.unit_x);
            *to++ = ' ';
            to = coordinate(to, h, grid.unit_y);
            std::memcpy(to, " re f\n", 6);
            out.wrote(to + 6);
            return;
        }
        auto point = [&](std::int64_t px, std::int64_t py, const char(&op)[4]) {
            to = coordinate(to, px, grid.unit_x);
            *to++ = ' ';
            to = coordinate(to, py, grid.unit_y);
            std::memcpy(to, op, 3);
            to += 3;
        };
        point(x0, y0, " m ");
        point(x0 + w, y0, " l ");
        point(x0 + w, y0 + h, " l ");
        point(x0, y0 + h, " l ");
        std::memcpy(to, "h\n", 2);
        out.wrote(to + 2);
    }
    if (!rects.empty())
        out.put("f\n");
}

bool utf16_of(const std::string& utf8, std::vector<std::uint16_t>& units) {
    units.clear();
    for (std::size_t k = 0; k < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[k]);
        char32_t c;
        int more;
        if (b < 0x80) {
            c = b;
            more = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            more = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            more = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            more = 3;
        } else {
            return false;
        }
        if (k + 1 + static_cast<std::size_t>(more) > utf8.size())
            return false;
        for (int m = 1; m <= more; ++m) {
            auto t = static_cast<unsigned char>(utf8[k + static_cast<std::size_t>(m)]);
            if ((t & 0xC0) != 0x80)
                return false;
            c = c << 6 | (t & 0x3F);
        }
        k += 1 + static_cast<std::size_t>(more);
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(c));
        }
    }
    return true;
}

void put_text_string(std::string& out, const std::string& text) {
    bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    std::vector<std::uint16_t> units;
    if (plain || !utf16_of(text, units)) {
        out += '(';
        for (char c : text) {
            if (c == '(' || c == ')' || c == '\\')
                out += '\\';
            out += c;
        }
        out += ')';
        return;
    }
    out += "<FEFF";
    static constexpr char hex[] = "0123456789ABCDEF";
    for (std::uint16_t u : units)
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex[(u >> shift) & 15];
    out += '>';
}

std::string pdf_date(const std::string& iso) {
    std::string digits;
    std::size_t k = 0;
    for (; k < iso.size() && digits.size() < 14; ++k) {
        char c = iso[k];
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != '-' && c != ':' && c != 'T')
            return {};
    }
    if (digits.size() != 14)
        return {};
    std::string zone = iso.substr(k);
    std::string date = "D:" + digits;
    if (zone == "Z")
        return date + "Z";
    if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':')
        return date + zone.substr(0, 3) + "'" + zone.substr(4, 2) + "'";
    return zone.empty() ? date : std::string();
}
