#pragma once
// Checks an archive the way other tools read it: `unzip -t`, and Python's zipfile (its own test
// plus every entry's name, method, attributes, time and flags).
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace tarnwick::exporting::test {

inline std::string run_capture(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    if (::pclose(p) != 0) out += "\n<exit status not 0>";
  }
  return out;
}

// {"bad": null or the first bad entry, "entries": [{name, method, attr, system, date, flags, data}]}
// (data only for entries under 64 KiB), or {"error": text}; "unzip" holds whether `unzip -t` passed.
inline nlohmann::json inspect_zip(const std::filesystem::path& archive) {
  const std::string script =
      "import json,sys,zipfile\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "out={'bad':z.testzip(),'entries':[]}\n"
      "for i in z.infolist():\n"
      "  e={'name':i.filename,'method':i.compress_type,'attr':i.external_attr,'system':i.create_system,"
      "'date':list(i.date_time),'flags':i.flag_bits}\n"
      "  if i.file_size<65536: e['data']=z.read(i).decode('utf-8','replace')\n"
      "  out['entries'].append(e)\n"
      "print(json.dumps(out))\n";
  const std::string quoted = "'" + archive.string() + "'";
  // The script goes through a file, so no quoting of it matters.
  const std::filesystem::path script_file = archive.parent_path() / ".inspect_zip.py";
  if (FILE* f = std::fopen(script_file.c_str(), "w")) {
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  const std::string text = run_capture("python3 " + script_file.string() + " " + quoted + " 2>&1");
  std::filesystem::remove(script_file);
  nlohmann::json result;
  try {
    result = nlohmann::json::parse(text);
  } catch (...) {
    return {{"error", text}};
  }
  result["unzip"] = run_capture("unzip -tq " + quoted + " >/dev/null 2>&1 && echo ok") == "ok\n";
  return result;
}

}  // namespace tarnwick::exporting::test
