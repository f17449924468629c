#include "driver/sumrow.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "stats/locusdiv.h"
#include "stats/sentinels.h"

double line_value(const Cell& cell) {
  switch (cell.kind) {
    case CellKind::NotAvailable:
      return std::numeric_limits<double>::quiet_NaN();
    case CellKind::Infinite:
      return cell.value < 0.0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    case CellKind::Value:
    case CellKind::Conventional:
      break;
  }
  return cell.value;
}

RowSummary summarize_row(std::span<const Cell> cells, RowForm form) {
  // A row of a few samples needs no allocation.
  constexpr std::size_t kOnStack = 16;
  double onStack[kOnStack];
  std::vector<double> onHeap;
  double* values = onStack;
  if (cells.size() > kOnStack) {
    onHeap.resize(cells.size());
    values = onHeap.data();
  }
  std::size_t m = 0;
  for (const Cell& c : cells) {
    if (c.kind == CellKind::NotAvailable && form == RowForm::Flagged) return {};
    if (c.kind == CellKind::Value) values[m++] = c.value;
  }
  if (m == 0) return {};
  const MeanSd ms = mean_and_sd(std::span<const double>(values, m));
  return {true, ms.mean, ms.sd};
}

double summary_mean(const RowSummary& s) { return s.available ? s.mean : std::numeric_limits<double>::quiet_NaN(); }
double summary_sd(const RowSummary& s) { return s.available ? s.sd : std::numeric_limits<double>::quiet_NaN(); }

void write_cell(std::ostream& out, const Cell& cell, int width, int decimals) {
  out << std::right << std::fixed << std::showpoint;
  if (cell.kind == CellKind::NotAvailable) {
    out << std::setw(width) << "N.A.";
  } else if (decimals < 0 && std::fabs(cell.value) < 1e18) {
    put_integer(out, static_cast<long long>(cell.value), width);
  } else {
    const int shown = decimals < 0 ? 0 : decimals;
    out.precision(shown);  // later output relies on the precision left here
    put_fixed(out, cell.value, width, shown);
  }
}

namespace {

// write_cell into a line built in memory; returns the precision write_cell
// would leave on the stream, or -1 where it leaves it unchanged.
int append_cell(TextLine& line, const Cell& cell, int width, int decimals, char fill) {
  if (cell.kind == CellKind::NotAvailable) {
    line.right("N.A.", width, fill);
    return -1;
  }
  if (decimals < 0 && std::fabs(cell.value) < 1e18) {
    line.integer(static_cast<long long>(cell.value), width, fill);
    return -1;
  }
  const int shown = decimals < 0 ? 0 : decimals;
  line.fixed(cell.value, width, shown, fill);
  return shown;
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The text of a row's cells and summary after its label. The rows of a
// per-locus table mostly repeat the cells of the row before (the
// monomorphic sites of DNA): their text is then formatted once.
struct RowMemo {
  std::vector<Cell> cells;
  RowForm form = RowForm::Plain;
  int cellWidth = 0, cellDecimals = 0, summaryDecimals = 0;
  char fill = ' ';
  bool valid = false;
  int precision = -1;  // as append_cell returns for the last cell that sets it
  RowSummary summary;
  TextLine text;
  long generation = 0;  // names the text kept

  bool holds(std::span<const Cell> c, RowForm f, const RowLayout& l, char fl) const {
    if (!valid || f != form || fl != fill || l.cellWidth != cellWidth || l.cellDecimals != cellDecimals ||
        l.summaryDecimals != summaryDecimals || c.size() != cells.size())
      return false;
    for (std::size_t i = 0; i < c.size(); ++i)
      if (c[i].kind != cells[i].kind || !same_bits(c[i].value, cells[i].value)) return false;
    return true;
  }

  void keep(std::span<const Cell> c, RowForm f, const RowLayout& l, char fl, long g) {
    summary = summarize_row(c, f);
    const RowSummary& s = summary;
    cells.assign(c.begin(), c.end());
    form = f;
    fill = fl;
    cellWidth = l.cellWidth;
    cellDecimals = l.cellDecimals;
    summaryDecimals = l.summaryDecimals;
    valid = true;
    generation = g;
    text.clear();
    precision = -1;
    for (const Cell& cell : c)
      if (const int p = append_cell(text, cell, l.cellWidth, l.cellDecimals, fl); p >= 0) precision = p;
    const CellKind kind = s.available ? CellKind::Value : CellKind::NotAvailable;
    for (const double v : {s.mean, s.sd})
      if (const int p = append_cell(text, {v, kind}, kSummaryWidth, l.summaryDecimals, fl); p >= 0) precision = p;
  }
};

}  // namespace

namespace {

// The text of a third cell and the line end, kept for the rows that repeat it.
struct TailMemo {
  bool valid = false;
  Cell cell;
  int decimals = 0;
  char fill = ' ';
  int precision = -1;
  TextLine text;
  long generation = 0;  // names the text kept

  bool holds(const Cell& c, int d, char fl) const {
    return valid && c.kind == cell.kind && same_bits(c.value, cell.value) && d == decimals && fl == fill;
  }

  void keep(const Cell& c, int d, char fl, long g) {
    valid = true;
    generation = g;
    cell = c;
    decimals = d;
    fill = fl;
    text.clear();
    precision = append_cell(text, c, kSummaryWidth, d, fl);
    text.right("\n", 0, fl);
  }
};

// The last two texts of a kind: the rows of a per-locus table mostly
// return, after a polymorphic site, to the text of the monomorphic ones.
template <class Memo>
struct TwoMemos {
  Memo slot[2];
  int last = 0;
  long generations = 0;

  template <class... Key>
  const Memo& find_or_keep(const Key&... key) {
    if (slot[last].holds(key...)) return slot[last];
    last = 1 - last;
    if (!slot[last].holds(key...)) slot[last].keep(key..., ++generations);
    return slot[last];
  }
};

bool scientific_row(std::span<const Cell> cells, const RowLayout& layout) {
  return std::any_of(cells.begin(), cells.end(), [&layout](const Cell& c) {
    return c.kind != CellKind::NotAvailable && c.value >= layout.scientificFrom;
  });
}

// Rare: the stream's own scientific notation, cell by cell.
RowSummary put_scientific_row(std::ostream& out, std::string_view label, std::span<const Cell> cells, RowForm form,
                              const RowLayout& layout, const Cell* tail, int tailDecimals) {
  const RowSummary s = summarize_row(cells, form);
  const CellKind kind = s.available ? CellKind::Value : CellKind::NotAvailable;
  out << std::right << std::setw(layout.labelWidth) << label;
  for (const Cell& c : cells) {
    if (c.kind != CellKind::NotAvailable && c.value >= layout.scientificFrom) {
      const int d = layout.cellDecimals < 0 ? 0 : layout.cellDecimals;
      out << std::scientific << std::setprecision(d) << std::setw(layout.cellWidth) << c.value << std::fixed;
    } else {
      write_cell(out, c, layout.cellWidth, layout.cellDecimals);
    }
  }
  write_cell(out, {s.mean, kind}, kSummaryWidth, layout.summaryDecimals);
  write_cell(out, {s.sd, kind}, kSummaryWidth, layout.summaryDecimals);
  if (tail) {
    write_cell(out, *tail, kSummaryWidth, tailDecimals);
    out << "\n";
  }
  return s;
}

// The text of a row after its label (with the third cell and the line end
// where `tail` is given), the precision writing it leaves on the stream (-1:
// unchanged) and its summary. The text lives until the next row.
struct RowRest {
  std::string_view text;
  int precision;
  RowSummary summary;
};

RowRest row_rest(char fill, std::span<const Cell> cells, RowForm form, const RowLayout& layout, const Cell* tail,
                 int tailDecimals) {
  // Everything kept between rows, in one place.
  struct Kept {
    TwoMemos<RowMemo> memos;
    TwoMemos<TailMemo> tailMemos;
    TextLine after;  // what follows the label, kept while neither part changes
    long afterMemo = -1, afterTail = -1;
  };
  thread_local Kept kept;
  const RowMemo& memo = kept.memos.find_or_keep(cells, form, layout, fill);
  int precision = memo.precision;
  long tailGeneration = 0;
  if (tail) {
    const TailMemo& tailMemo = kept.tailMemos.find_or_keep(*tail, tailDecimals, fill);
    if (tailMemo.precision >= 0) precision = tailMemo.precision;
    tailGeneration = tailMemo.generation;
    if (kept.afterMemo != memo.generation || kept.afterTail != tailGeneration) {
      kept.after.clear();
      kept.after.append(memo.text.view());
      kept.after.append(tailMemo.text.view());
    }
  }
  const std::string_view rest = tail ? kept.after.view() : memo.text.view();
  kept.afterMemo = tail ? memo.generation : -1;
  kept.afterTail = tailGeneration;
  return {rest, precision, memo.summary};
}

// What writing a row cell by cell leaves on the stream.
void leave_row_state(std::ostream& out, int precision) {
  out << std::right << std::fixed << std::showpoint;
  if (precision >= 0) out.precision(precision);
}

// The row, then (where `tail` is given) a third cell and the line end.
RowSummary put_row(std::ostream& out, std::string_view label, std::span<const Cell> cells, RowForm form,
                   const RowLayout& layout, const Cell* tail, int tailDecimals) {
  if (scientific_row(cells, layout)) return put_scientific_row(out, label, cells, form, layout, tail, tailDecimals);
  // The whole row built in memory and written at once, the stream left in
  // the state that writing it cell by cell leaves.
  const char fill = out.fill();
  const RowRest rest = row_rest(fill, cells, form, layout, tail, tailDecimals);
  thread_local TextLine line;
  line.clear();
  line.right(label, layout.labelWidth, fill);
  line.append(rest.text);
  leave_row_state(out, rest.precision);
  put_text(out, line.view());
  return rest.summary;
}

}  // namespace

RowSummary write_row(std::ostream& out, std::string_view label, std::span<const Cell> cells, RowForm form,
                     const RowLayout& layout) {
  return put_row(out, label, cells, form, layout, nullptr, 0);
}

RowSummary write_row_with_tail(std::ostream& out, std::string_view label, std::span<const Cell> cells, RowForm form,
                               const RowLayout& layout, const Cell& tail, int tailDecimals) {
  return put_row(out, label, cells, form, layout, &tail, tailDecimals);
}

std::ostream& printLine(std::ostream& out, int count) {
  if (count > 0) out << std::string(static_cast<std::size_t>(count), '-');
  return out << "\n";
}

RowSummary RowBatch::row_with_tail(long long label, std::span<const Cell> cells, RowForm form, const RowLayout& layout,
                                   const Cell& tail, int tailDecimals) {
  const char fill = out_.fill();
  if (!repeats(cells, form, layout, tail, tailDecimals, fill)) {
    if (scientific_row(cells, layout)) {
      flush();
      lastWritten_ = false;
      return put_row(out_, std::to_string(label), cells, form, layout, &tail, tailDecimals);
    }
    const RowRest rest = row_rest(fill, cells, form, layout, &tail, tailDecimals);
    last_.valid = true;
    last_.cells.assign(cells.begin(), cells.end());
    last_.form = form;
    last_.layout = layout;
    last_.tail = tail;
    last_.tailDecimals = tailDecimals;
    last_.fill = fill;
    last_.rest.assign(rest.text);
    last_.precision = rest.precision;
    last_.summary = rest.summary;
    rowLabel_ = -1;
  }
  lastWritten_ = true;
  put_labelled_rest(label, layout.labelWidth, fill);
  pending_ = true;
  if (last_.precision >= 0) precision_ = last_.precision;
  // Written in pieces, so that a table of many loci needs little room.
  if (text_.view().size() >= kPiece) flush();
  return last_.summary;
}

bool RowBatch::repeat_with_labels(long long label, long long count) {
  if (!can_repeat()) return false;
  const int width = last_.layout.labelWidth;
  const char fill = last_.fill;
  for (long long i = 0; i < count;) {
    if (counts_on(label + i, width, fill)) {
      i += copy_counted_rows(count - i);
    } else {
      put_labelled_rest(label + i, width, fill);
      ++i;
    }
    pending_ = true;
    if (last_.precision >= 0) precision_ = last_.precision;
    if (text_.view().size() >= kPiece) flush();
  }
  return true;
}

long long RowBatch::copy_counted_rows(long long count) {
  // Up to the end of the piece, at least one row.
  const std::size_t length = row_.size();
  const std::size_t used = text_.view().size();
  const std::size_t fit = used < kPiece ? (kPiece - used + length - 1) / length : 1;
  const long long rows = std::min<long long>(count, static_cast<long long>(fit));
  char* to = text_.extend(static_cast<std::size_t>(rows) * length);
  long long done = 0;
  for (; done < rows && next_row_label(); ++done, to += length) std::memcpy(to, row_.data(), length);
  text_.shrink(static_cast<std::size_t>(rows - done) * length);
  return done > 0 ? done : (put_labelled_rest(rowLabel_ + 1, rowLabelWidth_, rowFill_), 1);
}

bool RowBatch::next_row_label() {
  // Counted up in place: a carry past the first digit takes the padding
  // before it; with no padding left the row is formed anew.
  if (!count_up_digits(row_.data(), row_.data() + rowLabelLength_, rowFill_)) return false;
  ++rowLabel_;
  return true;
}

bool RowBatch::count_up(long long label, int width, char fill) {
  if (!counts_on(label, width, fill) || !next_row_label()) return false;
  text_.append(row_);
  return true;
}

void RowBatch::put_labelled_rest(long long label, int width, char fill) {
  if (count_up(label, width, fill)) return;
  const std::size_t before = text_.view().size();
  text_.integer(label, width, fill);
  const std::size_t labelLength = text_.view().size() - before;
  text_.append(last_.rest);
  // Kept where the padding cannot be taken for a digit.
  const bool keep = label >= 0 && (fill < '0' || fill > '9');
  rowLabel_ = keep ? label : -1;
  if (!keep) return;
  row_.assign(text_.view().substr(before));
  rowLabelLength_ = labelLength;
  rowLabelWidth_ = width;
  rowFill_ = fill;
}

bool RowBatch::repeats(std::span<const Cell> cells, RowForm form, const RowLayout& layout, const Cell& tail,
                       int tailDecimals, char fill) const {
  const Last& l = last_;
  if (!l.valid || form != l.form || fill != l.fill || tailDecimals != l.tailDecimals ||
      layout.cellWidth != l.layout.cellWidth || layout.cellDecimals != l.layout.cellDecimals ||
      layout.summaryDecimals != l.layout.summaryDecimals || !same_bits(layout.scientificFrom, l.layout.scientificFrom) ||
      tail.kind != l.tail.kind ||
      !same_bits(tail.value, l.tail.value) || cells.size() != l.cells.size())
    return false;
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (cells[i].kind != l.cells[i].kind || !same_bits(cells[i].value, l.cells[i].value)) return false;
  return true;
}

void RowBatch::flush() {
  if (!pending_) return;
  leave_row_state(out_, precision_);
  put_text(out_, text_.view());
  text_.clear();
  pending_ = false;
  precision_ = -1;
}
