#include "ui/scan_rows.h"

#include "recovery/scan_report.h"
#include "ui/scan_texts.h"

namespace tapirex::ui {
namespace {

view::PositionRange RangeOf(const recovery::SampleSpan& span) { return {span.Start, span.End}; }

void AddBlock(std::vector<view::Marker>& markers, const recovery::BlockResult& block, int program,
              int index) {
  const recovery::BlockPlace& place = block.Place;
  markers.push_back({RangeOf(place.Leader), view::MarkerKind::Leader, program, index});
  markers.push_back({RangeOf(place.Mark), view::MarkerKind::Mark, program, index});
  markers.push_back({RangeOf(place.FirstCopy), view::MarkerKind::Data, program, index});
  if (place.SecondCopy)
    markers.push_back({RangeOf(*place.SecondCopy), view::MarkerKind::SecondCopy, program, index});
  for (const recovery::SampleSpan& damage : block.DamagedSpans)
    markers.push_back({RangeOf(damage), view::MarkerKind::Damaged, program, index});
}

}  // namespace

ProgramRow RowOf(const recovery::ScanResult& scan, std::size_t index) {
  const recovery::TapeProgram& program = scan.Programs[index];
  const int sampleRate = scan.SampleRate;
  ProgramRow row;
  row.Name = QString::fromStdString(recovery::ProgramName(program));
  if (program.Header) {
    row.Type = QString::fromStdString(AttributeText(program.Fields.Attribute));
    row.Size = program.Fields.Size;
    row.Load = program.Fields.Load;
    row.Exec = program.Fields.Exec;
  } else if (program.Body) {
    row.Size = static_cast<int>(program.Body->Data.size());
  }
  const recovery::BlockResult& first = program.Header ? *program.Header : *program.Body;
  row.Family = QString::fromStdString(FamilyOfBlocks(program));
  row.Polarity = QString::fromStdString(PolarityOfBlocks(scan, program));
  row.Status = QString::fromStdString(ProgramStatusText(program, sampleRate));
  row.Damaged = !program.Verified();
  row.Evidence = QString::fromStdString(recovery::EvidenceText(program.Evidence()));
  row.EvidenceMeaning = QString::fromStdString(recovery::EvidenceMeaning(program.Evidence()));
  row.StartSample = static_cast<qint64>(first.Place.Leader.Start);
  row.StartSeconds = sampleRate > 0 ? first.Place.Leader.Start / sampleRate : 0;
  row.StartTime = QString::fromStdString(TimeText(first.Place.Leader.Start, sampleRate));
  row.Copy = QString::fromStdString(CopySourceText(program));
  return row;
}

view::PositionRange SelectionOfBlock(const recovery::BlockResult& block) {
  const recovery::BlockPlace& place = block.Place;
  const double allEnd = place.SecondCopy ? place.SecondCopy->End : place.FirstCopy.End;
  if (!block.Verified()) return {place.Leader.Start, allEnd};
  switch (block.Source) {
    case recovery::BlockSource::Copy1: return {place.Leader.Start, place.FirstCopy.End};
    case recovery::BlockSource::Copy2:
      if (place.SecondCopy) return {place.SecondCopy->Start, place.SecondCopy->End};
      break;
    default: break;
  }
  return {place.Leader.Start, allEnd};
}

std::vector<view::Marker> MarkersOf(const recovery::ScanResult& scan) {
  std::vector<view::Marker> markers;
  for (std::size_t i = 0; i < scan.Programs.size(); ++i) {
    const recovery::TapeProgram& program = scan.Programs[i];
    if (program.Header) AddBlock(markers, *program.Header, static_cast<int>(i), 0);
    if (program.Body) AddBlock(markers, *program.Body, static_cast<int>(i), 1);
  }
  return markers;
}

}  // namespace tapirex::ui
