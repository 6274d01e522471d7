/*
 * Turns a command line into a printed list of client operations or into one signed-in API request.
 * Run picks the command, and both commands work from the table that Operations builds once and
 * keeps. A call goes through ParseCall, ResolveOperation and BuildCall in that order; each hands
 * back a problem as text, which Usage prints with status 2. Only when all three succeed does Send
 * read the environment and sign in, so a command line that cannot run sends nothing. Once looked
 * up, a controller is matched by address, not by name.
 */
#include "tools/trelvane-api/api_tool.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iomanip>
#include <istream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <utility>

#include "apihelper/ascii.h"
#include "apihelper/mask.h"
#include "json/raw_json.h"
#include "managementsdk/managementsdk.h"
#include "operation/operation.h"

namespace trelvane_api {
namespace {

constexpr char kUsage[] =
    "usage: trelvane-api list [CONTROLLER] [--markdown]\n"
    "       trelvane-api call OPERATION [NAME=VALUE...] [--query KEY=VALUE]... [--body FILE|-]\n"
    "                         [--domain DOMAIN]\n"
    "\n"
    "list  prints the client's operations controller by controller: the typed ones\n"
    "      (marked so) and the catalogue. CONTROLLER limits it to one, named as\n"
    "      ALERTS, Alerts or alerts.\n"
    "call  signs in to the cluster and sends one operation. OPERATION is its name,\n"
    "      or CONTROLLER.NAME where two controllers offer the same name. NAME=VALUE\n"
    "      fills the path parameter {NAME}; --query adds KEY=VALUE to the query\n"
    "      (repeat a key for a list); --body sends the JSON of FILE, or of standard\n"
    "      input for -. Prints the answer body; on failure the error text.\n"
    "\n"
    "The cluster and the credentials come from the provider's variables\n"
    "TRELVANE_IP, TRELVANE_USERNAME and TRELVANE_PASSWORD (never printed); the\n"
    "user's domain from --domain, default LOCAL. The cluster's certificate is\n"
    "checked against the system CA store, or SSL_CERT_FILE / SSL_CERT_DIR.\n"
    "Exit status: 0 success, 1 the sign-in or the call failed, 2 usage error.\n";

// The token operation is how `call` signs in, not something it sends itself.
constexpr std::string_view kTokenOperation = "CreateGenerateAccessToken";

using apihelper::EqualsIgnoreCase;

// A controller by its interface, accessor or member name, in any case.
const managementsdk::ControllerEntry* FindController(std::string_view text) {
  // The pointer goes into the client's own table and is later compared with
  // ToolOperation::controller, so Controllers() has to give the same lasting objects on each call.
  for (const managementsdk::ControllerEntry& c : managementsdk::Controllers()) {
    if (EqualsIgnoreCase(c.interface, text) || EqualsIgnoreCase(c.accessor, text) ||
        EqualsIgnoreCase(c.member, text))
      return &c;
  }
  return nullptr;
}

int Usage(std::ostream& err, const std::string& problem) {
  err << "trelvane-api: " << problem << "\n(trelvane-api help shows the usage)\n";
  return kExitUsage;
}

std::string_view MethodText(unirest::HttpMethod m) { return unirest::ToString(m); }

void PrintList(std::ostream& out, const managementsdk::ControllerEntry* only) {
  // The width is taken over the whole table, even when one controller is listed, so the columns
  // stand at the same place in either listing.
  size_t width = 0;
  for (const ToolOperation& op : Operations()) width = std::max(width, op.name.size());
  const managementsdk::ControllerEntry* current = nullptr;
  for (const ToolOperation& op : Operations()) {
    if (only != nullptr && op.controller != only) continue;
    // A change of controller starts a new heading. This needs the entries of a controller to be
    // adjacent, which the loops in Operations ensure; otherwise a controller would be headed
    // twice.
    if (op.controller != current) {
      current = op.controller;
      int typed = 0;
      for (const ToolOperation& o : Operations()) typed += o.controller == current && o.typed;
      out << (only == nullptr && &op != &Operations().front() ? "\n" : "")
          << current->interface << ", accessor " << current->accessor << "(): ";
      if (typed > 0) out << typed << " typed, ";
      out << current->catalogue_lines << " catalogue\n";
    }
    out << "  " << std::left << std::setw(static_cast<int>(width)) << op.name << "  "
        << std::setw(6) << MethodText(op.operation.method) << "  " << op.operation.path
        << (op.typed ? "  [typed]" : "") << "\n";
  }
}

// A path parameter's value as one path segment: letters, digits and "-._~"
// stay, every other byte becomes %XX, so that a value cannot add segments
// or a query to the path.
std::string PathSegment(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The loop variable is unsigned because std::isalnum is undefined for negative values other than
  // EOF, and because c >> 4 must stay within 0 to 15 to index kHex. The byte of "/" is 0x2F,
  // giving digits 2 and 15, so "a/b" becomes "a%2Fb".
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// The outcome of a lookup: either op, borrowed from the table in Operations, or a problem text.
struct Resolved {
  const ToolOperation* op = nullptr;
  std::string problem;  // when op is null
};

// Looks for exact, case-sensitive names and keeps those that differ only in case for a hint. Such
// a near match is never run, only suggested.
Resolved ResolveOperation(std::string_view text) {
  const managementsdk::ControllerEntry* controller = nullptr;
  std::string_view name = text;
  // The first dot ends the controller part: "Alerts.GetViews" searches for GetViews among the
  // Alerts operations only. Without a dot every controller is searched.
  if (size_t dot = text.find('.'); dot != std::string_view::npos) {
    controller = FindController(text.substr(0, dot));
    if (controller == nullptr)
      return {nullptr, "unknown controller " + std::string(text.substr(0, dot))};
    name = text.substr(dot + 1);
  }
  std::vector<const ToolOperation*> exact;
  std::vector<const ToolOperation*> near;
  for (const ToolOperation& op : Operations()) {
    if (controller != nullptr && op.controller != controller) continue;
    if (op.name == name)
      exact.push_back(&op);
    else if (EqualsIgnoreCase(op.name, name))
      near.push_back(&op);
  }
  if (exact.size() == 1) return {exact.front(), ""};
  // A name with several matches is refused rather than resolved to the first. The text lists their
  // interfaces and offers the first one's accessor as a prefix, which FindController accepts.
  if (exact.size() > 1) {
    std::string problem = std::string(name) + " is an operation of";
    for (const ToolOperation* op : exact) problem += " " + std::string(op->controller->interface);
    return {nullptr, problem + ": name one, as " +
                         std::string(exact.front()->controller->accessor) + "." +
                         std::string(name)};
  }
  std::string problem = "unknown operation " + std::string(text);
  if (!near.empty()) problem += " (did you mean " + std::string(near.front()->name) + "?)";
  return {nullptr, problem + "; trelvane-api list shows them all"};
}

// Splits "KEY=VALUE"; false when there is no "=" or the key is empty.
bool SplitPair(std::string_view arg, std::string* key, std::string* value) {
  // The first "=" splits, so "a=b=c" gives key "a" and value "b=c". An empty value is accepted
  // here; BuildCall refuses it for path parameters but lets it through in a query. The outputs are
  // left untouched on failure.
  size_t eq = arg.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  *key = std::string(arg.substr(0, eq));
  *value = std::string(arg.substr(eq + 1));
  return true;
}

// The arguments of call as typed, before names are checked or values encoded. A query key holds
// its values in the order given.
struct CallArgs {
  std::string operation;
  std::map<std::string, std::string> path;
  std::map<std::string, std::vector<std::string>> query;
  std::optional<std::string> body_file;
  std::string domain = "LOCAL";
};

// Parses the arguments after "call"; returns a problem text on failure.
std::optional<std::string> ParseCall(const std::vector<std::string>& args, CallArgs* out) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inline_value;
    if (arg.starts_with("--")) {
      if (size_t eq = arg.find('='); eq != std::string::npos) {
        // The value is copied before resize cuts it off. Only the first "=" counts, so
        // "--query=a=b" leaves the option "--query" with the value "a=b".
        inline_value = arg.substr(eq + 1);
        arg.resize(eq);
      }
      // Checked before a value is taken, so an unknown option at the end is reported as unknown
      // and not as lacking a value.
      if (arg != "--query" && arg != "--body" && arg != "--domain") return "unknown option " + arg;
      std::string value;
      if (inline_value) {
        value = *inline_value;
      } else if (i + 1 < args.size()) {
        // The next argument is taken as it stands, even if it starts with "--"; moving i past it
        // keeps the loop from reading it a second time.
        value = args[++i];
      } else {
        return arg + " needs a value";
      }
      if (arg == "--query") {
        std::string key, v;
        if (!SplitPair(value, &key, &v)) return "--query takes KEY=VALUE, not " + value;
        // A repeated key adds to its list: "--query a=1 --query a=2" leaves a with 1 and 2.
        out->query[key].push_back(v);
      } else if (arg == "--body") {
        if (out->body_file) return "--body is given twice";
        out->body_file = value;
      } else {
        out->domain = value;
      }
    } else if (out->operation.empty()) {
      out->operation = arg;
    } else {
      std::string key, value;
      if (!SplitPair(arg, &key, &value))
        return "expected NAME=VALUE for a path parameter, not " + arg;
      // emplace leaves an existing entry alone and reports false, which is how a repeated name is
      // noticed.
      if (!out->path.emplace(key, value).second)
        return "the path parameter " + key + " is given twice";
    }
  }
  if (out->operation.empty()) return "call needs an OPERATION";
  return std::nullopt;
}

// The JSON text of --body, checked to be JSON; a problem text on failure.
std::optional<std::string> ReadBody(const std::string& file, std::istream& in, std::string* body) {
  const std::string from = file == "-" ? "standard input" : file;
  if (file == "-") {
    body->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    std::ifstream f(file, std::ios::binary);
    if (!f) return "cannot read the body file " + file;
    body->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // The parsed document serves only for the check and is then dropped; body keeps the text exactly
  // as it was read.
  if (apihelper::Result<json::JsonDocument> doc = json::ParseJsonDocument(std::string_view(*body));
      !doc) {
    return "the body from " + from + " is not JSON: " + doc.error().text();
  }
  return std::nullopt;
}

// The call `parsed` asks of `op`: its path parameters, each one the path
// names and none other; its query; its body, read from the file or standard
// input and checked to be JSON. A problem text on failure.
std::optional<std::string> BuildCall(const ToolOperation& op, const CallArgs& parsed,
                                     std::istream& in, operation::RawCall* call) {
  const std::string_view path = op.operation.path;
  const std::vector<std::string_view> wanted = operation::PathParameters(path);
  // This loop refuses names the path lacks and the next one reports names that are missing, so on
  // success the keys of call->path are exactly the path's parameters.
  for (const auto& [key, value] : parsed.path) {
    if (std::find(wanted.begin(), wanted.end(), key) == wanted.end()) {
      return std::string(op.name) + " has no path parameter " + key + " (its path is " +
             std::string(path) + ")";
    }
    // An empty value would leave an empty segment and so ask for a different path.
    if (value.empty()) return "the path parameter " + key + " is empty";
    call->path[key] = PathSegment(value);
  }
  for (std::string_view name : wanted) {
    if (!parsed.path.contains(std::string(name))) {
      return std::string(op.name) + " needs the path parameter " + std::string(name) + " (" +
             std::string(name) + "=VALUE), its path is " + std::string(path);
    }
  }
  // Query values are passed on without PathSegment's encoding, and each key becomes a list even
  // when it was given once.
  for (const auto& [key, values] : parsed.query) {
    std::vector<apihelper::Value> items(values.begin(), values.end());
    call->query[key] = apihelper::List{std::move(items)};
  }
  if (parsed.body_file) {
    // Refused before ReadBody runs, so a GET does not wait for standard input.
    if (op.operation.method == unirest::HttpMethod::kGet) {
      return std::string(op.name) + " is a GET: it sends no body";
    }
    std::string body;
    if (std::optional<std::string> problem = ReadBody(*parsed.body_file, in, &body)) return problem;
    call->body = std::move(body);
  }
  return std::nullopt;
}

// Signs in with the provider's variables and sends `call`; prints the answer
// or the error, with the password and the token masked.
int Send(const ToolOperation& op, const operation::RawCall& call, const std::string& domain,
         const Getenv& getenv, Streams io) {
  const std::optional<std::string> ip = getenv("TRELVANE_IP");
  const std::optional<std::string> username = getenv("TRELVANE_USERNAME");
  const std::optional<std::string> password = getenv("TRELVANE_PASSWORD");
  // An empty address or user name counts as not set; an empty password does not and goes on to the
  // sign-in. These are usage errors, since nothing has been sent yet.
  if (!ip || ip->empty()) return Usage(io.err, "set TRELVANE_IP to the address of a cluster node");
  if (!username || username->empty())
    return Usage(io.err, "set TRELVANE_USERNAME to the user to sign in as");
  if (!password) return Usage(io.err, "set TRELVANE_PASSWORD to the user's password");

  std::vector<std::string> secrets = {*password};
  auto client = managementsdk::NewTrelvaneSdkClient(*ip, *username, *password, domain);
  if (!client) {
    io.err << "trelvane-api: signing in to " << *ip << " as " << *username
           << " failed: " << apihelper::MaskSecrets(client.error().text(), secrets) << "\n";
    return kExitFailed;
  }
  // The password is in the list before the sign-in, whose error text is masked too. The token
  // exists only afterwards and has to be added before the request goes out, as its answer may echo
  // it.
  if (std::shared_ptr<const models::AccessToken> token =
          (*client)->Configuration()->AccessToken()) {
    secrets.push_back(token->AccessToken.value_or(""));
  }

  apihelper::Result<std::string> answer;
  // Catalogue entries bring their own function. Typed entries have none and go through CallRaw
  // with their Operation, which carries their answer limit.
  if (op.invoke != nullptr) {
    answer = op.invoke(**client, call);
  } else {
    answer = operation::CallRaw(*(*client)->Configuration(), op.operation, call);
  }
  if (!answer) {
    io.err << "trelvane-api: " << op.name
           << " failed: " << apihelper::MaskSecrets(answer.error().text(), secrets) << "\n";
    return kExitFailed;
  }
  std::string text = apihelper::MaskSecrets(*answer, secrets);
  io.out << text;
  // An answer that already ends in a newline gets no second one, and an empty answer prints
  // nothing.
  if (!text.empty() && text.back() != '\n') io.out << "\n";
  return kExitOk;
}

int Call(const std::vector<std::string>& args, const Getenv& getenv, Streams io) {
  CallArgs parsed;
  if (std::optional<std::string> problem = ParseCall(args, &parsed)) return Usage(io.err, *problem);
  Resolved resolved = ResolveOperation(parsed.operation);
  if (resolved.op == nullptr) return Usage(io.err, resolved.problem);
  const ToolOperation& op = *resolved.op;
  // Compared after the lookup, with the table's bare name, so the operation is caught with a
  // controller prefix too.
  if (op.name == kTokenOperation) {
    return Usage(io.err,
                 std::string(kTokenOperation) + " is how call signs in; it is not sent on its own");
  }
  operation::RawCall call;
  if (std::optional<std::string> problem = BuildCall(op, parsed, io.in, &call)) {
    return Usage(io.err, *problem);
  }
  return Send(op, call, parsed.domain, getenv, io);
}

int List(const std::vector<std::string>& args, Streams io) {
  bool markdown = false;
  const managementsdk::ControllerEntry* only = nullptr;
  for (const std::string& arg : args) {
    if (arg == "--markdown") {
      markdown = true;
    } else if (arg.starts_with("--")) {
      return Usage(io.err, "unknown option " + arg);
    } else if (only != nullptr) {
      return Usage(io.err, "list takes one CONTROLLER");
    } else if ((only = FindController(arg)) == nullptr) {
      return Usage(io.err, "unknown controller " + arg + "; trelvane-api list shows them all");
    }
  }
  if (markdown) {
    // Checked after the loop, so the two may come in either order.
    if (only != nullptr) return Usage(io.err, "--markdown lists every controller");
    io.out << MarkdownList();
  } else {
    PrintList(io.out, only);
  }
  return kExitOk;
}

}  // namespace

const std::vector<ToolOperation>& Operations() {
  // Built on the first call; the initialisation of a function-local static is thread-safe. The
  // vector is not changed afterwards, so the addresses of its elements that callers keep and
  // compare stay valid.
  static const std::vector<ToolOperation> all = [] {
    std::vector<ToolOperation> out;
    for (const managementsdk::ControllerEntry& c : managementsdk::Controllers()) {
      // Walking both tables once per controller is what groups the entries; PrintList and
      // MarkdownList depend on it to start a section at each change of controller.
      for (const managementsdk::TypedOperation& t : managementsdk::TypedOperations()) {
        if (t.controller == c.interface) out.push_back({&c, t.name, t.operation, true, nullptr});
      }
      for (const managementsdk::CatalogueOperation& op : managementsdk::CatalogueOperations()) {
        if (op.controller == c.interface)
          out.push_back({&c,
                         op.name,
                         {.method = op.method,
                          .path = op.path,
                          .answer = operation::CatalogueAnswerSize(op.path)},
                         false,
                         op.invoke});
      }
    }
    return out;
  }();
  return all;
}

std::string MarkdownList() {
  std::ostringstream md;
  const managementsdk::ControllerEntry* current = nullptr;
  for (const ToolOperation& op : Operations()) {
    if (op.controller != current) {
      current = op.controller;
      md << (&op == &Operations().front() ? "" : "\n") << "### `" << current->interface << "`: `"
         << current->accessor << "()`, `" << current->member << "/`\n\n"
         << "| Operation | Method | Path |\n|---|---|---|\n";
    }
    md << "| `" << op.name << "`" << (op.typed ? " (typed)" : "") << " | "
       << MethodText(op.operation.method) << " | `" << op.operation.path << "` |\n";
  }
  return md.str();
}

int Run(const std::vector<std::string>& args, const Getenv& getenv, Streams io) {
  // A missing command is an error, so the usage goes to err with status 2; asked for by help, the
  // same text goes to out with status 0.
  if (args.empty()) {
    io.err << kUsage;
    return kExitUsage;
  }
  const std::string& command = args.front();
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "help" || command == "--help" || command == "-h") {
    io.out << kUsage;
    return kExitOk;
  }
  if (command == "list") return List(rest, io);
  if (command == "call") return Call(rest, getenv, io);
  return Usage(io.err, "unknown command " + command);
}

}  // namespace trelvane_api
