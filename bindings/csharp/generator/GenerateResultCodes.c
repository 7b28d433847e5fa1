/* Writes the C# source of Velmar.Result, the result codes as an enum, from the one list in
 * velmar/VelmarResultCodes.h, so that the binding's codes and descriptions cannot drift from the
 * library's.
 *
 *   GenerateResultCodes --source OUTPUT.cs   the enum and its descriptions
 *   GenerateResultCodes --table OUTPUT.tsv   every code as "NAME<TAB>VALUE<TAB>DESCRIPTION" lines
 * with the code's full name and signed value, then the description of an unlisted code: what the
 * binding's tests compare the compiled enum with
 *
 * Each enumerator is the code's name without the prefix VELMAR_ (Result.ERROR_CORE_NOTLOADED). */

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "velmar/VelmarResultCodes.h"

struct Code {
  const char* name;
  uint32_t value;
  const char* description;
};

#define VELMAR_GENERATOR_ENTRY(name, value, description) {#name, value, description},
static const struct Code kCodes[] = {VELMAR_RESULT_CODES(VELMAR_GENERATOR_ENTRY)};
#undef VELMAR_GENERATOR_ENTRY

static const char kPrefix[] = "VELMAR_";

/* A code that is not in the list: the description the library gives it. */
#define VELMAR_UNLISTED_CODE 0x7FFFFFFF

static const char* EnumeratorName(const char* name) {
  const size_t length = sizeof(kPrefix) - 1;
  return strncmp(name, kPrefix, length) == 0 ? name + length : name;
}

/* The text as the content of a C# string literal. */
static void WriteStringLiteral(FILE* out, const char* text) {
  fputc('"', out);
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '"' || *c == '\\') {
      fputc('\\', out);
      fputc(*c, out);
    } else if ((unsigned char)*c < 0x20) {
      fprintf(out, "\\u%04X", (unsigned)(unsigned char)*c);
    } else {
      fputc(*c, out);
    }
  }
  fputc('"', out);
}

/* The text as the content of an XML documentation comment. */
static void WriteXmlText(FILE* out, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    switch (*c) {
      case '&':
        fputs("&amp;", out);
        break;
      case '<':
        fputs("&lt;", out);
        break;
      case '>':
        fputs("&gt;", out);
        break;
      default:
        fputc(*c, out);
    }
  }
}

static FILE* Open(const char* path) {
  FILE* out = fopen(path, "w");
  if (out == NULL) fprintf(stderr, "GenerateResultCodes: cannot write %s\n", path);
  return out;
}

static int WriteTable(const char* path) {
  FILE* out = Open(path);
  if (out == NULL) return 1;
  for (size_t i = 0; i < sizeof(kCodes) / sizeof(kCodes[0]); ++i) {
    fprintf(out, "%s\t%d\t%s\n", kCodes[i].name, (int)(int32_t)kCodes[i].value,
            kCodes[i].description);
  }
  fprintf(out, "(unlisted)\t%d\t%s\n", VELMAR_UNLISTED_CODE,
          VelmarResultCodeDescription(VELMAR_UNLISTED_CODE));
  return fclose(out) == 0 ? 0 : 1;
}

static int WriteSource(const char* path) {
  FILE* out = Open(path);
  if (out == NULL) return 1;
  const size_t count = sizeof(kCodes) / sizeof(kCodes[0]);
  fputs(
      "// Generated from velmar/VelmarResultCodes.h by GenerateResultCodes.c; do not edit.\n"
      "\n"
      "namespace Velmar\n"
      "{\n"
      "    /// <summary>\n"
      "    /// The result codes of the SDK, as <see cref=\"Bridge.Update\"/> returns them: 0 "
      "success,\n"
      "    /// negative an error, positive a warning or an informational success. A value that "
      "is not\n"
      "    /// named here is still a valid code of a newer library; test it with\n"
      "    /// <see cref=\"ResultCodes.IsError\"/>.\n"
      "    /// </summary>\n"
      "    public enum Result : int\n"
      "    {\n",
      out);
  for (size_t i = 0; i < count; ++i) {
    fputs("        /// <summary>", out);
    WriteXmlText(out, kCodes[i].description);
    fprintf(out, "</summary>\n        %s = unchecked((int)0x%08Xu),\n",
            EnumeratorName(kCodes[i].name), (unsigned)kCodes[i].value);
  }
  fputs(
      "    }\n"
      "\n"
      "    /// <summary>What a result code means.</summary>\n"
      "    public static class ResultCodes\n"
      "    {\n"
      "        /// <summary>\n"
      "        /// The description the SDK's reports give the code, or the text for an unknown "
      "code.\n"
      "        /// </summary>\n"
      "        public static string Description(this Result code)\n"
      "        {\n"
      "            switch (code)\n"
      "            {\n",
      out);
  for (size_t i = 0; i < count; ++i) {
    fprintf(out, "                case Result.%s: return ", EnumeratorName(kCodes[i].name));
    WriteStringLiteral(out, kCodes[i].description);
    fputs(";\n", out);
  }
  fputs("                default: return ", out);
  WriteStringLiteral(out, VelmarResultCodeDescription(VELMAR_UNLISTED_CODE));
  fputs(
      ";\n"
      "            }\n"
      "        }\n"
      "\n"
      "        /// <summary>Whether the code is an error (negative).</summary>\n"
      "        public static bool IsError(this Result code)\n"
      "        {\n"
      "            return (int)code < 0;\n"
      "        }\n"
      "    }\n"
      "}\n",
      out);
  return fclose(out) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--table") == 0) return WriteTable(argv[2]);
  if (argc == 3 && strcmp(argv[1], "--source") == 0) return WriteSource(argv[2]);
  fprintf(stderr, "usage: GenerateResultCodes --source OUTPUT.cs | --table OUTPUT.tsv\n");
  return 64;
}
