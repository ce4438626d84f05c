// The analysis before a build: the data file read into Current, the monograph files, the
// counts, the report of missing and skipped files, the question before a build and the
// export of the dialog's log.
#include <span>

#include "create/archive_build.h"
#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/whole_file.h"

namespace kw {

AnalysisCounts AnalyseDataFile(KWPlus& model, const std::string& dataFile, double maxFileSizeMB) {
  model.SetMaxFileSizeMB(maxFileSizeMB);
  model.ReadDataFile(dataFile);
  model.AddMonographFiles();
  // The size limit is meant for media: a backup without its family tree is no backup.
  for (KWPlusFile& file : model.Current.Files) {
    if (file.Type == "KWFILE") file.Skipped = false;
  }
  return CountFiles(model.Current);
}

AnalysisCounts CountFiles(const KWPlusProjekt& project) {
  AnalysisCounts counts;
  counts.persons = project.LiczbaOsob;
  counts.relations = project.LiczbaZw;
  for (const KWPlusFile& file : project.Files) {
    ++counts.files;
    if (!file.Exists) ++counts.missing;
    if (file.Exists && file.Skipped) ++counts.skipped;
  }
  return counts;
}

std::vector<std::string> MissingFilesReport(const KWPlusProjekt& project) {
  std::vector<std::string> lines;
  for (const KWPlusFile& file : project.Files) {
    if (!file.Exists) {
      lines.push_back(file.Path);
      lines.emplace_back("  [brak pliku]");
    } else if (file.Skipped) {
      lines.push_back(file.Path);
      lines.push_back("  [plik został pominięty ze względu na rozmiar /" +
                      KWPlus::FormatMegabytes(file.ByteSize / 1024) + " MB/]");
    }
  }
  return lines;
}

Question MissingFilesQuestion() {
  Question q;
  q.caption = "Uwaga";
  q.text =
      "W bazie danych są odwołania do plików, których nie można zlokalizować na dysku "
      "twardym.\n\nCzy chcesz spróbować wyszukać te pliki?";
  q.answers = {Answer::kYes, Answer::kNo, Answer::kCancel};
  return q;
}

std::string ExportLines(const KWPlus& model, const std::vector<std::string>& lines) {
  const std::string path = model.TempFolder() + kExportFileName;
  platform::WriteAnsiLines(path, lines, model.Fs());
  return path;
}

}  // namespace kw
