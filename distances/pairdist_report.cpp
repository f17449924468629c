// The section "Comparisons of pairs of population samples" and its batch
// records: FST (Reynolds, Weir and Cockerham 1983 for the coancestry,
// Slatkin 1995 for the linearised form), pairwise differences, delta-mu-square
// and divergence times (Gaggiotti and Excoffier 2000).
#include <cmath>
#include <iomanip>
#include <ostream>
#include <string>

#include "amova/amova.h"
#include "config/escape.h"
#include "config/glbobj.h"
#include "config/references.h"
#include "config/settings.h"
#include "config/xml.h"
#include "core/report.h"
#include "distances/pairdist.h"

namespace pairdist {
namespace {

// For most tables `first` equals `label` + `col`, because the number of column 1 also spans the
// row labels above which nothing is printed: 12 + 10 = 22 in the FST table. Change the three
// together or the header drifts from the cells.
struct Widths {
  int first, col, label;
};

std::string dashes(int n) { return std::string(static_cast<std::size_t>(n), '-'); }

// Column numbers 1 .. cols.
void header(std::ostream& os, int cols, Widths w) {
  // Column 1 stands outside the loop since it takes the wider field that covers the row labels.
  os << std::setw(w.first) << 1;
  for (int c = 2; c <= cols; ++c) os << std::setw(w.col) << c;
  os << "\n";
}

// Rows are counted from 0 in the matrices and printed from 1.
void label(std::ostream& os, int row, Widths w) { os << std::setw(w.label) << row + 1; }

// Gives null when batch output is off or the stream is not there, so callers fetch the pointer
// once and test it before each write.
std::ostream* batch(const BatchStream& b) { return _PAIRWISE_DIST_ && b ? b.get() : nullptr; }

// Ends a record that may have been left open over several sections; without a batch stream it does
// nothing.
void batch_end(const BatchStream& b) {
  if (std::ostream* o = batch(b)) *o << "\n" << std::flush;
}

// An XML element around a table when the document is XML.
class Element {
public:
  // The opening tag is written here and the closing one by the destructor, so the braces around a
  // table decide what falls inside the element. Text that belongs after the closing tag must come
  // after the brace.
  Element(std::ostream& os, const char* name) : os_(os), tag_(name) {
    if (xmlOutput) os_ << tag_.open();
  }
  ~Element() {
    if (xmlOutput) os_ << tag_.close();
  }

private:
  std::ostream& os_;
  TXmlTag tag_;
};

// A table "to n-1" of the strictly lower cells of `m`: header 1 .. n-1, an
// empty line for row 1, rows 2 .. n; the batch stream gets a line break
// first and after each row.
void p_table(std::ostream& doc, std::ostream* out, const TriMat& m, int n, Widths w) {
  // Only n - 1 columns are needed: the diagonal is left out, so the last row, n, has n - 1 cells.
  header(doc, n - 1, w);
  doc << "\n";
  if (out) *out << "\n";
  // With n = 3 this writes row 2 with m(1,0), then row 3 with m(2,0) and m(2,1).
  for (int i = 1; i < n; ++i) {
    label(doc, i, w);
    for (int j = 0; j < i; ++j) {
      doc << std::setw(w.col) << m(i, j);
      if (out) *out << m(i, j) << "\t";
    }
    doc << "\n";
    if (out) *out << "\n";
  }
}

// The method line; `fstSection` puts a line break before the distance form.
void method_line(std::ostream& doc, const settings& s, int dataType, bool fstSection) {
  // The conventional form takes precedence when both settings are on; with neither, nothing is
  // printed.
  if (s.ComputeConventionalFST) {
    doc << "Computing conventional F-Statistics from haplotype frequencies\n";
  } else if (s.ComputeDistanceMatrixAMOVA) {
    if (fstSection) doc << "\n";
    doc << "Distance method: ";
    // Streaming a null char pointer is undefined, so a method without a name must be tested for
    // before it is printed.
    if (const char* name = amova_distance_method_name(dataType, s.DistanceMethodAMOVA, false)) doc << name << "\n";
  }
}

}  // namespace

// Writes the sections in a fixed order, each one depending on its settings, and copies most
// matrices to the batch streams as it goes. A batch record is begun in section 2 and ended in a
// later one, so sections cannot be reordered freely. `names` must hold at least r.n entries, as it
// is indexed without a check.
void write_report(const PairDistResults& r, const std::vector<const char*>& names, const settings& s, int dataType,
                  std::ostream& doc) {
  const int n = r.n;
  // The number format is changed for the whole report, so the caller's flags and precision are
  // kept here and given back at the end.
  const std::ios::fmtflags flags = doc.flags();
  const std::streamsize precision = doc.precision();
  // These manipulators act on the document alone; the batch streams write the same values in their
  // own format.
  doc << std::fixed << std::setprecision(5) << std::right;
  const std::string filler(9, ' ');
  const bool tested = s.TestSignificancePairewiseFST != 0;
  const bool fstTables = s.PrintFstVals != 0;
  // Running column width: it grows to 11, 12 and 13 as the pairwise difference tables are printed,
  // and the tables from section 8 on take their widths from the value reached. The options of
  // section 6 therefore change the layout of later sections.
  int w = 10;

  // 1. Banner and labels.
  doc << "\n" << std::string(86, '=') << "\n== Comparisons of pairs of population samples" << "\n"
      << std::string(86, '=') << "\n"
      << "\nList of labels for population samples used below:" << "\n"
      << std::string(49, '-') << "\n";
  {
    Element e(doc, "pairDistPopLabels");
    doc << "Label  \tPopulation name\n" << "-----  \t---------------\n";
    for (int i = 0; i < n; ++i) doc << "  " << i + 1 << ":\t" << names[static_cast<std::size_t>(i)] << "\n";
  }

  // 2. Pairwise FST.
  if (fstTables) {
    doc << "\n" << dashes(24) << "\n" << "Population pairwise FSTs" << "\n" << dashes(24) << "\n\n";
    Element e(doc, "PairFstMat");
    method_line(doc, s, dataType, true);
    const Widths tw{22, 10, 12};
    header(doc, n, tw);
    // Begins one record in each of the eight batch streams with the quoted project path and a tab.
    // The list holds pointers so that the streams themselves are not copied.
    if (_PAIRWISE_DIST_) {
      const std::string prefix = "\"" + esc::batch_field(settings::input_file.view(), true) + "\"\t";
      for (const BatchStream* b : {&ofs_pairw_dist, &ofs_FST_dist, &ofs_varComp_dist, &ofs_pairw_diffs, &ofs_tau_uneq,
                                   &ofs_concest, &ofs_slatkins, &ofs_NM_vals})
        if (*b) **b << prefix;
    }
    std::ostream* pd = batch(ofs_pairw_dist);
    std::ostream* fd = batch(ofs_FST_dist);
    std::ostream* vd = batch(ofs_varComp_dist);
    for (int i = 0; i < n; ++i) {
      label(doc, i, tw);
      for (int j = 0; j <= i; ++j) {
        // The lower triangle is written with its diagonal, since j runs up to i.
        const double f = r.fst(i, j), va = r.va(i, j);
        doc << std::setw(tw.col) << f;
        if (pd) *pd << f << "\t";
        if (fd) *fd << f << "\t";
        // The second number is va / f: va = 0.5 with f = 0.25 gives 2. An f of 0 writes 0 instead
        // of dividing by zero.
        if (vd) *vd << va << "\t" << (f != 0 ? va / f : 0.0) << "\t";
      }
      doc << "\n";
      // Only this stream gets a line break after each row. The other two keep the triangle on a
      // single line, 6 values for n = 3, until section 5 ends the record.
      if (pd) *pd << "\n";
    }
  }

  // 3 and 4. FST p-values and their significance.
  if (tested && fstTables) {
    doc << "\n\n------------\n" << "FST P values" << "\n------------\n\n"
        << "Number of permutations : " << r.numPermutations << "\n\n";
    std::ostream* pd = batch(ofs_pairw_dist);
    if (pd) *pd << "p-Values matrix : No of permutations : " << r.numPermutations << "\n";
    {
      Element e(doc, "PairFstPvalMat");
      const Widths tw{24, 18, 12};
      header(doc, n, tw);
      for (int i = 0; i < n; ++i) {
        label(doc, i, tw);
        for (int j = 0; j < i; ++j) {
          // The deviation is printed with 4 decimals and the precision is put back at once for the
          // next P value. A value such as 0.0123 takes 6 characters, more than the minimum of 5,
          // so a cell has 10 + 2 + 6 = 18 characters, the column width above.
          doc << std::setw(10) << r.fstP(i, j) << "+-" << std::setw(5) << std::setprecision(4) << r.fstPsd(i, j)
              << std::setprecision(5);
          if (pd) *pd << r.fstP(i, j) << "\t";
        }
        // The star stands for the diagonal; 9 + 3 = 12 characters put it under the column number,
        // where the "+-" of the other rows ends.
        doc << filler << "  *" << "\n";
        if (pd) *pd << "\n";
      }
    }
    doc << "\n\n------------\n" << "Matrix of significant Fst P values" << "\nSignificance Level=" << std::setprecision(4)
        << s.FSTSignifLevel << std::setprecision(5) << "\n------------\n\n"
        << "Number of permutations : " << r.numPermutations << "\n\n";
    const Widths tw{22, 10, 12};
    header(doc, n, tw);
    for (int i = 0; i < n; ++i) {
      label(doc, i, tw);
      // The whole square is filled, 9 + 1 = 10 characters a cell. A plus needs a P value strictly
      // below the level: at level 0.05, 0.049 gives a plus and 0.05 a minus.
      for (int j = 0; j < n; ++j)
        doc << filler << (i == j ? ' ' : (s.FSTSignifLevel <= r.fstP(i, j) ? '-' : '+'));
      doc << "\n";
    }
  }
  // 5.
  for (const BatchStream* b : {&ofs_pairw_dist, &ofs_FST_dist, &ofs_varComp_dist}) batch_end(*b);

  // 6. Pairwise differences.
  if (s.PrintMissIntermatchs) {
    doc << "\n\n" << dashes(39) << "\n" << "Population average pairwise differences" << "\n" << dashes(40) << "\n"
        << "\nAbove diagonal    : Average number of pairwise differences between populations (PiXY)"
        << "\nDiagonal elements : Average number of pairwise differences within population (PiX)"
        << "\nBelow diagonal    : Corrected average pairwise difference (PiXY-(PiX+PiY)/2)\n\n";
    method_line(doc, s, dataType, false);
    std::ostream* out = batch(ofs_pairw_diffs);
    {
      Element e(doc, "pairwiseDifferenceMatrix");
      const Widths tw{24, 11, 13};
      header(doc, n, tw);
      for (int i = 0; i < n; ++i) {
        label(doc, i, tw);
        // All n columns are written because the two triangles hold different quantities. By the
        // legend, PiXY = 5, PiX = 3 and PiY = 2 show 5 above the diagonal and 5 - 2.5 = 2.5 below
        // it.
        for (int j = 0; j < n; ++j) {
          doc << std::setw(tw.col) << r.pairDiff(i, j);
          if (out) *out << r.pairDiff(i, j) << "\t";
        }
        doc << "\n";
        if (out) *out << "\n";
      }
    }
    // Kept for the sections that follow, also when no P values are printed.
    w = 11;
    if (tested) {
      doc << "\n\n-----------\n" << "PXY P value" << "\n-----------\n\n";
      // Goes to the same batch stream as the matrix above; the line break that p_table writes
      // first separates the two.
      p_table(doc, out, r.piXYP, n, Widths{26, 12, 14});
      w = 12;
      doc << "\n\n---------------------\n" << "Corrected PXY P value" << "\n---------------------\n\n";
      p_table(doc, out, r.correctedP, n, Widths{28, 13, 15});
      w = 13;
    }
  }
  // 7.
  batch_end(ofs_pairw_diffs);

  // 8. Delta-mu-square.
  if (s.ComputeDeltaMuSqr) {
    doc << "\n\n" << dashes(57) << "\n" << "Delta mu-square distance between all pairs of populations" << "\n"
        << dashes(57) << "\n\n";
    // At w = 10 this gives widths 32, 15 and 17, at w = 13 it gives 38, 18 and 20. This table has
    // no batch record.
    const Widths tw{2 * w + 12, w + 5, w + 7};
    header(doc, n, tw);
    for (int i = 0; i < n; ++i) {
      label(doc, i, tw);
      for (int j = 0; j <= i; ++j) doc << std::setw(tw.col) << r.dmusq(i, j);
      doc << "\n";
    }
  }

  // 9. Divergence times.
  const Widths dw{2 * w + 2, w, w + 2};
  // Both settings are needed, so the times are left out whenever the pairwise differences are.
  if (s.UnequalPopSizeDiv && s.PrintMissIntermatchs) {
    std::ostream* out = batch(ofs_tau_uneq);
    // Shared by the tau, k and theta0 tables. `breakRows` chooses the batch form: a line for each
    // row, or the whole triangle on one line.
    auto values = [&](const TriMat& m, bool flush, bool breakRows) {
      header(doc, n, dw);
      for (int i = 0; i < n; ++i) {
        label(doc, i, dw);
        for (int j = 0; j <= i; ++j) {
          doc << std::setw(w) << m(i, j);
          // The mark goes to the document only; the batch record holds the bare value.
          if (r.nonConverged(i, j) == 1.0) doc << filler << "*";
          if (out) *out << m(i, j) << "\t";
        }
        doc << "\n";
        if (flush) doc << std::flush;
        if (out && breakRows) *out << "\n";
      }
      if (out && !breakRows) *out << "\n";
    };
    const char* note = "\nAn * denotes the cases where the estimation of divergence time did not converge\n";
    // Does nothing unless the tests were run, so the calls below need no condition of their own.
    auto p_values = [&](const char* title, int ruleWidth, const TriMat& m) {
      if (!tested) return;
      const std::string rule = dashes(ruleWidth);
      doc << "\n\n" << rule << "\n" << title << "\n" << rule << "\n\n";
      p_table(doc, out, m, n, dw);
    };
    const std::string rule = dashes(60);
    doc << "\n\n" << rule << "\n" << "Divergence times allowing for unequal population sizes (tau)" << "\n" << rule
        << "\n\n";
    write_references(doc, RefKeys::DivergenceTimes);
    {
      Element e(doc, "tauMatrix");
      doc << "\n\n----------\n" << "tau values" << "\n----------\n\n";
      values(r.tau, true, false);
      doc << note;
    }
    p_values("tau P values", 12, r.tauP);
    doc << "\n\n" << rule << "\n" << "Unequal population sizes (k)" << "\n" << rule << "\n\n";
    values(r.k, false, true);
    doc << note;
    p_values("k P values", 12, r.kP);
    doc << "\n\n" << rule << "\n" << "Ancestral population sizes (theta0)" << "\n" << rule << "\n\n";
    {
      Element e(doc, "ancestralPopSize");
      values(r.theta0, false, true);
    }
    doc << note;
    p_values("theta0 P values", 15, r.theta0P);
  }
  // 10.
  batch_end(ofs_tau_uneq);

  // Padded by hand to the column width: w = 10 gives 7 blanks and "inf". The test keeps a narrow w
  // from turning into a huge unsigned length.
  const std::string infinity = std::string(static_cast<std::size_t>(w > 3 ? w - 3 : 0), ' ') + "inf";
  // A table of a transform of FST: "0" below 0, "inf" from 1 on.
  auto fst_transform = [&](std::ostream* out, double (*value)(double)) {
    // The batch stream gets no line breaks here; whoever calls this ends the record.
    header(doc, n, dw);
    for (int i = 0; i < n; ++i) {
      label(doc, i, dw);
      for (int j = 0; j <= i; ++j) {
        // `value` is not called for an FST below 0 or from 1 on, which keeps the logarithm of 0
        // and the division by 0 out of both transforms.
        const double f = r.fst(i, j);
        if (f < 0) {
          doc << std::setw(w) << "0";
          if (out) *out << 0 << "\t";
        } else if (f >= 1) {
          doc << infinity;
          if (out) *out << "inf\t";
        } else {
          doc << std::setw(w) << value(f);
          if (out) *out << value(f) << "\t";
        }
      }
      doc << "\n";
    }
  };

  // 11. Coancestry coefficients.
  if (s.PrintConcestryCoeff && fstTables) {
    doc << "\n" << dashes(51) << "\n" << "Matrix of coancestry coefficients as t/M=-ln(1-FST)\n"
        << "(M=N for haploid data, M=2N for diploid data)" << "\n" << dashes(51) << "\n" << "\n";
    write_references(doc, RefKeys::CoancestryCoefficient);
    Element e(doc, "coancestryCoefficients");
    // An FST of 0.2 gives -ln(0.8) = 0.22314.
    fst_transform(batch(ofs_concest), [](double f) { return -std::log(1 - f); });
  }
  // 12.
  batch_end(ofs_concest);

  // 13. Linearised FST and M.
  if (s.PrintSlatkinsDist && fstTables) {
    doc << "\n\n" << dashes(52) << "\n" << "Matrix of Slatkin linearized FSTs as t/M=FST/(1-FST)\n"
        << "(M=N for haploid data, M=2N for diploid data)" << "\n" << dashes(52) << "\n" << "\n";
    write_references(doc, RefKeys::LinearisedFst);
    std::ostream* out = batch(ofs_slatkins);
    {
      Element e(doc, "slatkinFst");
      // An FST of 0.2 gives 0.2 / 0.8 = 0.25.
      fst_transform(out, [](double f) { return f / (1 - f); });
    }
    if (out) *out << "\n";
    doc << "\n\n" << dashes(66) << "\n" << "Matrix of M values (M=Nm for haploid data, M=2Nm for diploid data)" << "\n"
        << dashes(66) << "\n" << "\n";
    std::ostream* nm = batch(ofs_NM_vals);
    header(doc, n, dw);
    for (int i = 0; i < n; ++i) {
      label(doc, i, dw);
      // The diagonal is left out, unlike in the two transform tables.
      for (int j = 0; j < i; ++j) {
        const double f = r.fst(i, j);
        if (f <= 0) {
          doc << infinity;
          if (nm) *nm << "inf\t";
        } else {
          // Solves FST = 1 / (2M + 1) for M: 0.2 gives 0.8 / 0.4 = 2. An FST above 1 would make M
          // negative and is written as 0; one of 0 or less has already been written as infinite.
          const double m = f <= 1 ? (1 - f) / (2 * f) : 0.0;
          doc << std::setw(w) << m;
          if (nm) *nm << m << "\t";
        }
      }
      doc << "\n";
    }
    doc << "\n";
    if (nm) *nm << "\n" << std::flush;
  } else if (fstTables) {
    // The records begun with the project's path in section 2 end here, empty.
    batch_end(ofs_slatkins);
    batch_end(ofs_NM_vals);
  }

  // 14.
  log_stream() << "\nAll FST distances have been computed and written to file\n" << "\n";
  // Must stay after the last number written to the document.
  doc.flags(flags);
  doc.precision(precision);
}

}  // namespace pairdist
