/*
 * Reads the text of an effect file into parameters and passes by recursive descent with one token
 * of lookahead. `Parse` runs a Parser, which pulls tokens from a Lexer, except for asm blocks,
 * whose raw text it takes directly. Declarations become parameters with their values stored as
 * bytes; the states of a pass refer to those parameters by index. The first error ends the parse
 * and supplies the message, and the caller receives a result only when the whole text was read.
 * `Registers` later expands a parameter's bytes into rows of four floats for program registers.
 */
#include "plugins/outside/plasma/effect_file.hpp"

#include <GL/gl.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sdk/cgfx_effect.hpp"

namespace effect_file {
namespace {

enum class Kind { End, Name, Number, String, Symbol };

struct Token {
  // A fresh token is an End token, which is what the lexer hands out once the text is used up.
  Kind kind = Kind::End;
  // For a string, the characters between the quotes.
  std::string text;
  int line = 1;
};

// Splits the text into tokens, skipping white space and comments. An `asm { ... }` block is
// taken whole by the parser through TakeBlock.
class Lexer {
 public:
  // Keeps the pointer without copying, so the text must outlive the lexer. Reads are bounded by
  // the size; no terminator is needed.
  Lexer(const char* text, size_t size) : m_text(text), m_size(size) {}

  // False for an unterminated comment or string, or a preprocessor line; `what` says which.
  bool Next(Token& token, std::string& what) {
    if (!SkipSpace(what)) return false;
    token = Token{};
    // Taken before the token is read, so a string that spans lines carries the line it opens on.
    token.line = m_line;
    if (m_at >= m_size) return true;
    const char c = m_text[m_at];
    if (c == '#') {
      what = "a preprocessor line";
      return false;
    }
    // The cast matters here and below: the character tests are undefined for negative values,
    // which a plain char above 127 can be.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      token.kind = Kind::Name;
      while (m_at < m_size && (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '_'))
        token.text += m_text[m_at++];
      return true;
    }
    // A point starts a number only when a digit follows, so ".5" is one token and a lone "." a
    // symbol.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && m_at + 1 < m_size && std::isdigit(static_cast<unsigned char>(m_text[m_at + 1])))) {
      token.kind = Kind::Number;
      // Takes letters loosely, suffixes and exponents included, and leaves the checking to the
      // parser. A sign belongs to the number only after an e: "2e-3" is one token, "1-2" three.
      // Looking back one character is possible because the first one, a digit or a point, is taken
      // before a sign can match.
      while (m_at < m_size && (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '.' ||
                               ((m_text[m_at] == '-' || m_text[m_at] == '+') && (m_text[m_at - 1] == 'e' || m_text[m_at - 1] == 'E'))))
        token.text += m_text[m_at++];
      return true;
    }
    if (c == '"') {
      token.kind = Kind::String;
      ++m_at;
      // There are no escapes: a backslash is kept as it is and the next quote ends the string.
      // Line breaks are allowed, but counted.
      while (m_at < m_size && m_text[m_at] != '"') {
        if (m_text[m_at] == '\n') ++m_line;
        token.text += m_text[m_at++];
      }
      if (m_at >= m_size) {
        what = "an unterminated string";
        return false;
      }
      ++m_at;
      return true;
    }
    token.kind = Kind::Symbol;
    token.text = c;
    ++m_at;
    return true;
  }

  // The raw text up to the '}' that closes a block whose '{' was just read.
  bool TakeBlock(std::string& body) {
    // The opening brace is already counted. Inner braces go into `body`, the closing one does not:
    // "a{b}c}" gives "a{b}c".
    int depth = 1;
    while (m_at < m_size) {
      const char c = m_text[m_at++];
      if (c == '\n') ++m_line;
      if (c == '{') ++depth;
      if (c == '}' && --depth == 0) return true;
      body += c;
    }
    return false;
  }

  int Line() const { return m_line; }

 private:
  bool SkipSpace(std::string& what) {
    while (m_at < m_size) {
      const char c = m_text[m_at];
      if (c == '\n') {
        ++m_line;
        ++m_at;
      } else if (std::isspace(static_cast<unsigned char>(c)) || c == '\0') {
        // A null byte counts as white space, so a size that includes the terminator adds no token.
        ++m_at;
      } else if (c == '/' && m_at + 1 < m_size && m_text[m_at + 1] == '/') {
        while (m_at < m_size && m_text[m_at] != '\n') ++m_at;
      } else if (c == '/' && m_at + 1 < m_size && m_text[m_at + 1] == '*') {
        const int start = m_line;
        m_at += 2;
        while (m_at + 1 < m_size && !(m_text[m_at] == '*' && m_text[m_at + 1] == '/')) {
          if (m_text[m_at] == '\n') ++m_line;
          ++m_at;
        }
        // The loop needs two characters to see a closing pair; with fewer left, none was found.
        if (m_at + 1 >= m_size) {
          // Reported at the line the comment starts on.
          m_line = start;
          what = "an unterminated comment";
          return false;
        }
        m_at += 2;
      } else {
        return true;
      }
    }
    return true;
  }

  const char* m_text;
  size_t m_size;
  size_t m_at = 0;
  int m_line = 1;
};

struct TypeInfo {
  int32_t code;
  int32_t rows, columns;  // columns 0: a vector of `rows` (a scalar for 1)
};

// Accepts the scalars, float and half vectors of 2 to 4, and square matrices: "float4x4" gives 4
// rows and 4 columns, while "float3x4" and "float1" are unknown. `type` is set only when the
// result is true.
bool LookUpType(const std::string& name, TypeInfo& type) {
  if (name == "bool") return type = {CGFX_TYPE_BOOL, 1, 0}, true;
  if (name == "int") return type = {CGFX_TYPE_INT, 1, 0}, true;
  if (name == "string") return type = {CGFX_TYPE_STRING, 0, 0}, true;
  for (const char* base : {"float", "half"}) {
    const size_t n = std::strlen(base);
    // Tests for a prefix; what follows it decides between scalar, vector and matrix.
    if (name.compare(0, n, base) != 0) continue;
    const std::string rest = name.substr(n);
    const int32_t code = base[0] == 'f' ? CGFX_TYPE_FLOAT : CGFX_TYPE_HALF;
    if (rest.empty()) return type = {code, 1, 0}, true;
    if (rest.size() == 1 && rest[0] >= '2' && rest[0] <= '4') return type = {code, rest[0] - '0', 0}, true;
    if (rest.size() == 3 && rest[1] == 'x' && rest[0] == rest[2] && rest[0] >= '2' && rest[0] <= '4')
      return type = {code, rest[0] - '0', rest[0] - '0'}, true;
  }
  return false;
}

struct BlendFactor {
  const char* name;
  uint32_t value;
};
constexpr BlendFactor kFactors[] = {
    {"Zero", GL_ZERO},
    {"One", GL_ONE},
    {"SrcColor", GL_SRC_COLOR},
    {"OneMinusSrcColor", GL_ONE_MINUS_SRC_COLOR},
    {"DstColor", GL_DST_COLOR},
    {"OneMinusDstColor", GL_ONE_MINUS_DST_COLOR},
    {"SrcAlpha", GL_SRC_ALPHA},
    {"OneMinusSrcAlpha", GL_ONE_MINUS_SRC_ALPHA},
    {"DstAlpha", GL_DST_ALPHA},
    {"OneMinusDstAlpha", GL_ONE_MINUS_DST_ALPHA},
    {"SrcAlphaSaturate", GL_SRC_ALPHA_SATURATE},
};

// `m_token` is the token not yet consumed. Each grammar method is entered with its first token
// there and, when it succeeds, leaves the one after its last. A false result means that `m_error`
// is set, so callers just pass it on.
class Parser {
 public:
  Parser(const char* text, size_t size, const char* fileName) : m_lexer(text, size), m_fileName(fileName ? fileName : "") {}

  bool Run(Effect& effect, std::string& error) {
    // The first Advance loads the lookahead that `File` starts from.
    bool ok = Advance() && File(effect);
    if (!ok) error = m_error;
    return ok;
  }

 private:
  static std::string Shown(double value) {
    char text[32];
    // Ten significant digits show a value just beyond the int range, such as 2147483648, in full.
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
  }
  bool Fail(const std::string& what, int line, bool unsupported = true) {
    // Keeps the first message. With `unsupported` set, `what` must be a noun phrase: "a sampler"
    // becomes "a sampler is not supported".
    if (m_error.empty())
      m_error = "Effect file '" + m_fileName + "', line " + std::to_string(line) + ": " + what +
                (unsupported ? " is not supported" : "");
    return false;
  }
  bool Expected(const char* what) {
    return Fail(std::string("expected ") + what + (m_token.kind == Kind::End ? " before the end" : " before '" + m_token.text + "'"),
                m_token.line, false);
  }
  bool Advance() {
    std::string what;
    if (m_lexer.Next(m_token, what)) return true;
    // The lexer's line is used because no complete token was produced whose line could be given.
    return Fail(what, m_lexer.Line());
  }
  bool Is(const char* symbol) const { return m_token.kind == Kind::Symbol && m_token.text == symbol; }
  bool IsName(const char* name) const { return m_token.kind == Kind::Name && m_token.text == name; }
  bool Take(const char* symbol) {
    if (!Is(symbol)) return Expected((std::string("'") + symbol + "'").c_str());
    return Advance();
  }
  bool TakeName(std::string& name) {
    if (m_token.kind != Kind::Name) return Expected("a name");
    name = m_token.text;
    return Advance();
  }

  bool File(Effect& effect) {
    bool sawTechnique = false;
    while (m_token.kind != Kind::End) {
      if (IsName("technique")) {
        // The first technique is the effect's; later ones are read and dropped.
        Effect scratch;
        if (!Technique(sawTechnique ? scratch : effect)) return false;
        sawTechnique = true;
        continue;
      }
      if (!Declaration(effect)) return false;
    }
    return true;
  }

  bool Declaration(Effect& effect) {
    // Remembered before advancing, so that later errors name the line where the declaration
    // starts.
    const int line = m_token.line;
    if (IsName("uniform") && !Advance()) return false;
    if (m_token.kind != Kind::Name) return Expected("a declaration");
    const std::string typeName = m_token.text;
    if (typeName == "struct") return Fail("a struct", line);
    if (typeName == "compile") return Fail("compiled code", line);
    // rfind from position 0 is a prefix test: it catches "sampler2D" as well as "sampler".
    if (typeName.rfind("sampler", 0) == 0) return Fail("a sampler", line);
    if (typeName.rfind("texture", 0) == 0 || typeName.rfind("Texture", 0) == 0) return Fail("a texture", line);
    TypeInfo type;
    // An unknown type is not reported until the name and a possible "(" have been seen, so "void
    // main(" is refused as a function rather than for its type.
    const bool known = LookUpType(typeName, type);
    if (!Advance()) return false;
    std::string name;
    if (!TakeName(name)) return false;
    if (Is("(")) return Fail("a function", line);
    if (!known) return Fail("the type '" + typeName + "'", line);

    Parameter p;
    p.name = name;
    p.type = type.code;
    if (type.code != CGFX_TYPE_STRING) {
      // A float3 gets dimensions 3 and 0 and 3 elements; a float4x4 gets 4 and 4 and 16 elements.
      // `Registers` tells vector from matrix by the zero.
      p.dimensions[0] = type.rows;
      p.dimensions[1] = type.columns;
      p.elements = type.rows * (type.columns ? type.columns : 1);
    }
    if (Is(":")) {
      if (!Advance() || !TakeName(p.semantic)) return false;
      p.hasSemantic = true;
    }
    if (Is("<") && !Annotations()) return false;
    std::vector<double> numbers;
    std::string text;
    if (Is("=")) {
      if (!Advance()) return false;
      if (type.code == CGFX_TYPE_STRING) {
        if (m_token.kind != Kind::String) return Expected("a string");
        text = m_token.text;
        if (!Advance()) return false;
      } else if (!Initialiser(numbers)) {
        return false;
      }
    }
    if (!Take(";")) return false;
    // More values than elements are an error, fewer are not.
    if (type.code != CGFX_TYPE_STRING && numbers.size() > static_cast<size_t>(p.elements))
      return Fail("an initialiser of " + std::to_string(numbers.size()) + " values for " + std::to_string(p.elements) +
                      " elements",
                  line);
    // Fills up with zeros: a float4 set to {1, 2} becomes 1, 2, 0, 0. It also gives bool and int
    // the numbers[0] read below when there is no initialiser.
    numbers.resize(static_cast<size_t>(p.elements), 0.0);
    switch (type.code) {
      case CGFX_TYPE_BOOL:
        p.value.push_back(numbers[0] != 0.0 ? 1 : 0);
        break;
      case CGFX_TYPE_INT: {
        // Cut towards zero; a value no int holds (or not a number) is refused.
        if (!(numbers[0] > -2147483649.0 && numbers[0] < 2147483648.0))
          return Fail("the int value " + Shown(numbers[0]), line);
        // Safe to convert only after the range check, as an out-of-range conversion is undefined.
        // Fractions at the limits pass: 2147483647.9 becomes 2147483647.
        const int32_t v = static_cast<int32_t>(numbers[0]);
        p.value.resize(4);
        std::memcpy(p.value.data(), &v, 4);
        break;
      }
      case CGFX_TYPE_STRING:
        p.value.assign(text.begin(), text.end());
        // The terminating zero lets the stored bytes be read as a C string; an empty string is
        // this one byte.
        p.value.push_back(0);
        break;
      default:
        // Both float and half are stored as 4-byte floats, in the machine's byte order.
        for (double n : numbers) {
          const float f = static_cast<float>(n);
          const auto* b = reinterpret_cast<const uint8_t*>(&f);
          p.value.insert(p.value.end(), b, b + 4);
        }
    }
    // Names must be unique because registers look their parameter up by name.
    for (const Parameter& other : effect.parameters)
      if (other.name == p.name) return Fail("a second parameter '" + p.name + "'", line);
    effect.parameters.push_back(std::move(p));
    return true;
  }

  // `< ... >`, read and ignored.
  bool Annotations() {
    if (!Advance()) return false;
    // Works on tokens, so a ">" within a quoted string does not end the annotations.
    while (!Is(">")) {
      if (m_token.kind == Kind::End) return Expected("'>'");
      if (!Advance()) return false;
    }
    return Advance();
  }

  bool Number(std::vector<double>& out) {
    bool negative = false;
    // The lexer delivers a leading minus as a symbol of its own, so the sign is applied after
    // conversion.
    if (Is("-")) {
      negative = true;
      if (!Advance()) return false;
    }
    if (IsName("true") || IsName("false")) {
      out.push_back(IsName("true") ? 1.0 : 0.0);
      return Advance();
    }
    if (m_token.kind != Kind::Number) return Expected("a number");
    std::string digits = m_token.text;
    // strtod would stop at the suffix and fail the check for leftover characters, so one is
    // removed: "1.5f" is read as "1.5".
    if (!digits.empty() && (digits.back() == 'f' || digits.back() == 'h')) digits.pop_back();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it; an old value would otherwise
    // refuse a good number.
    errno = 0;
    const double v = std::strtod(digits.c_str(), &end);
    // Refuses text without digits, leftovers such as the second point of "1.2.3", and values out
    // of range such as 1e999.
    if (end == digits.c_str() || *end != '\0' || errno == ERANGE) return Fail("the number '" + m_token.text + "'", m_token.line);
    out.push_back(negative ? -v : v);
    return Advance();
  }

  // A number, true/false, `{ ... }` or a constructor `floatN(...)`, lists nested freely.
  bool Initialiser(std::vector<double>& out) {
    // Braces and constructors only group; their values go into one flat list. {float2(1, 2), 3}
    // gives 1, 2, 3, and `Declaration` compares just the total with the type.
    if (Is("{")) return List("}", out);
    if (m_token.kind == Kind::Name && !IsName("true") && !IsName("false")) {
      TypeInfo type;
      if (!LookUpType(m_token.text, type) || type.code == CGFX_TYPE_STRING) return Fail("the initialiser '" + m_token.text + "'", m_token.line);
      if (!Advance()) return false;
      if (!Is("(")) return Expected("'('");
      return List(")", out);
    }
    return Number(out);
  }

  bool List(const char* close, std::vector<double>& out) {
    if (!Advance()) return false;
    // An empty list is accepted and adds no values, and a comma may stand before the closing
    // bracket.
    while (!Is(close)) {
      // Stops a long list early, well above the 16 values of the largest type, before
      // `Declaration` checks the exact count.
      if (out.size() > 64) return Fail("an initialiser this long", m_token.line);
      if (!Initialiser(out)) return false;
      if (Is(",")) {
        if (!Advance()) return false;
      } else if (!Is(close)) {
        return Expected((std::string("',' or '") + close + "'").c_str());
      }
    }
    return Advance();
  }

  bool Technique(Effect& effect) {
    std::string name;
    if (!Advance()) return false;
    // The name is optional and is not kept.
    if (m_token.kind == Kind::Name && !TakeName(name)) return false;
    if (Is("<") && !Annotations()) return false;
    if (!Take("{")) return false;
    while (!Is("}")) {
      // Also ends the loop at the end of the text, since an End token is not "pass".
      if (!IsName("pass")) return Expected("'pass'");
      if (!PassBlock(effect)) return false;
    }
    return Advance();
  }

  bool PassBlock(Effect& effect) {
    std::string name;
    if (!Advance()) return false;
    if (m_token.kind == Kind::Name && !TakeName(name)) return false;
    if (Is("<") && !Annotations()) return false;
    if (!Take("{")) return false;
    Pass pass;
    while (!Is("}")) {
      if (m_token.kind == Kind::End) return Expected("'}'");
      if (!State(effect, pass)) return false;
    }
    // Added only once its block is complete, in file order.
    effect.passes.push_back(std::move(pass));
    return Advance();
  }

  bool Boolean(int& out) {
    if (IsName("true") || IsName("false")) {
      out = IsName("true") ? 1 : 0;
      return Advance();
    }
    return Expected("true or false");
  }

  bool Factor(uint32_t& out) {
    // Names must match the table exactly, including case.
    if (m_token.kind == Kind::Name)
      for (const BlendFactor& f : kFactors)
        if (m_token.text == f.name) {
          out = f.value;
          return Advance();
        }
    if (m_token.kind == Kind::End) return Expected("a blend factor");
    return Fail("the blend factor '" + m_token.text + "'", m_token.line);
  }

  bool State(const Effect& effect, Pass& pass) {
    const int line = m_token.line;
    std::string state;
    if (!TakeName(state)) return false;
    // These two flags select the "[n]" syntax here and, further down, which program the register
    // belongs to.
    const bool vertexLocal = state == "VertexProgramLocalParameter";
    const bool fragmentLocal = state == "FragmentProgramLocalParameter";
    int32_t index = 0;
    if (vertexLocal || fragmentLocal) {
      if (!Take("[")) return false;
      if (m_token.kind != Kind::Number) return Expected("a register number");
      char* end = nullptr;
      const long n = std::strtol(m_token.text.c_str(), &end, 10);
      // The whole token must be decimal, so "1.5" and "0x10" are refused. The limit of 1048576
      // keeps the index within int32_t.
      if (*end != '\0' || n < 0 || n > 1 << 20) return Fail("the register '" + m_token.text + "'", m_token.line);
      index = static_cast<int32_t>(n);
      if (!Advance() || !Take("]")) return false;
    }
    if (!Take("=")) return false;
    if (state == "VertexProgram" || state == "FragmentProgram") {
      if (IsName("compile")) return Fail("compiled code", m_token.line);
      if (!IsName("asm")) return Expected("asm");
      if (!Advance()) return false;
      // Checked without consuming it: `Take` would advance and lex the start of the program as a
      // token. TakeBlock needs the lexer to stand right behind this brace.
      if (!Is("{")) return Expected("'{'");
      std::string body;
      if (!m_lexer.TakeBlock(body)) return Fail("an unterminated asm block", line);
      // Program text starts at its "!!" header.
      const size_t start = body.find("!!");
      (state == "VertexProgram" ? pass.vertexProgram : pass.fragmentProgram) = start == std::string::npos ? body : body.substr(start);
      // Returns to tokens after the raw text; the brace still in `m_token` is replaced by what
      // follows the block.
      if (!Advance()) return false;
    } else if (vertexLocal || fragmentLocal) {
      std::string name;
      const int nameLine = m_token.line;
      if (!TakeName(name)) return false;
      int32_t found = -1;
      // Finds only parameters that `effect` already holds, so a declaration has to come before its
      // use.
      for (size_t i = 0; i < effect.parameters.size(); ++i)
        if (effect.parameters[i].name == name) found = static_cast<int32_t>(i);
      if (found < 0) return Fail("the unknown parameter '" + name + "'", nameLine);
      if (effect.parameters[static_cast<size_t>(found)].type == CGFX_TYPE_STRING)
        return Fail("a string parameter in a register", nameLine);
      // Stores the parameter's index, which stays valid when the vector grows, unlike a pointer
      // into it.
      pass.locals.push_back({fragmentLocal, index, found});
    } else if (state == "BlendEnable") {
      if (!Boolean(pass.states.blend)) return false;
    } else if (state == "DepthTestEnable") {
      if (!Boolean(pass.states.depthTest)) return false;
    } else if (state == "DepthMask") {
      if (!Boolean(pass.states.depthMask)) return false;
    } else if (state == "CullFaceEnable") {
      if (!Boolean(pass.states.cullFace)) return false;
    } else if (state == "BlendFunc") {
      if (!IsName("int2")) return Expected("int2");
      // The source factor comes first, then the destination: int2(SrcAlpha, OneMinusSrcAlpha) is
      // ordinary transparency.
      if (!Advance() || !Take("(") || !Factor(pass.states.blendSource) || !Take(",") ||
          !Factor(pass.states.blendDestination) || !Take(")"))
        return false;
      // Set only after both factors were read, so the flag vouches for the pair.
      pass.states.hasBlendFunc = true;
    } else {
      return Fail("the state '" + state + "'", line);
    }
    return Take(";");
  }

  Lexer m_lexer;
  std::string m_fileName;
  Token m_token;
  std::string m_error;
};

}  // namespace

bool Parse(const char* text, size_t size, const char* fileName, Effect& effect, std::string& error) {
  // Emptied first, so a failed parse leaves an empty effect and not the caller's old one.
  effect = Effect{};
  // A null text is read as an empty one, which succeeds with no parameters and no passes.
  Parser parser(text ? text : "", text ? size : 0, fileName);
  Effect parsed;
  if (!parser.Run(parsed, error)) return false;
  effect = std::move(parsed);
  return true;
}

std::vector<float> Registers(const Parameter& p) {
  // A vector or scalar fills one register, a matrix one for each row: float3 (1, 2, 3) gives 1, 2,
  // 3, 0, and a float4x4 gives 16 floats.
  const int32_t rows = p.dimensions[1] ? p.dimensions[0] : 1;
  const int32_t columns = p.dimensions[1] ? p.dimensions[1] : p.dimensions[0];
  // Starts at zero, which stays in the components that the type does not have.
  std::vector<float> out(4 * static_cast<size_t>(rows), 0.0f);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns && c < 4; ++c) {
      // Elements are stored row by row: row 1, column 2 of a 4 x 4 matrix is element 6, at byte
      // 24.
      const size_t element = static_cast<size_t>(r * columns + c);
      float v = 0.0f;
      if (p.type == CGFX_TYPE_BOOL) {
        // A bool takes one byte per element, the other types four. Elements beyond the stored
        // bytes read as 0.
        v = element < p.value.size() && p.value[element] ? 1.0f : 0.0f;
      } else if (p.type == CGFX_TYPE_INT) {
        int32_t i = 0;
        if (4 * element + 4 <= p.value.size()) std::memcpy(&i, p.value.data() + 4 * element, 4);
        v = static_cast<float>(i);
      } else if (4 * element + 4 <= p.value.size()) {
        // Copied bytewise because the byte vector promises no float alignment.
        std::memcpy(&v, p.value.data() + 4 * element, 4);
      }
      out[static_cast<size_t>(4 * r + c)] = v;
    }
  return out;
}

}  // namespace effect_file
