#include "central/pg_connection.h"

#include <libpq-fe.h>

#include <cstdlib>

#include "central/url_text.h"
#include "database/database.h"

namespace zlv {

namespace {

// The password as the URI writes it: after the user name in "scheme://user:password@host"
// and in a "password=" parameter, however malformed the rest is.
std::vector<std::string> PasswordsIn(const std::string& uri) {
  std::vector<std::string> found;
  const std::size_t scheme = uri.find("://");
  const std::size_t at = uri.rfind('@');
  if (scheme != std::string::npos && at != std::string::npos && at > scheme) {
    const std::string user_info = uri.substr(scheme + 3, at - scheme - 3);
    const std::size_t colon = user_info.find(':');
    if (colon != std::string::npos) found.push_back(user_info.substr(colon + 1));
  }
  for (std::size_t at_param = uri.find("password="); at_param != std::string::npos;
       at_param = uri.find("password=", at_param + 1)) {
    const std::size_t start = at_param + 9;
    found.push_back(uri.substr(start, uri.find('&', start) - start));
  }
  if (const char* from_environment = std::getenv("PGPASSWORD")) {
    found.emplace_back(from_environment);
  }
  return found;
}

void Replace(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  for (std::size_t at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + 5)) {
    text.replace(at, secret.size(), "*****");
  }
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Opens a connection to the URI. Without time limits a hub whose database host vanished from
// the network would wait on it for good, answering no store; these apply unless the URI sets
// its own (the URI's parameters come later, so they win).
pg_conn* Connect(const std::string& uri) {
  const char* const keywords[] = {"connect_timeout",
                                  "keepalives_idle",
                                  "keepalives_interval",
                                  "keepalives_count",
                                  "tcp_user_timeout",
                                  "dbname",
                                  nullptr};
  const char* const values[] = {"10", "30", "10", "3", "30000", uri.c_str(), nullptr};
  return PQconnectdbParams(keywords, values, 1);
}

}  // namespace

void PgResult::Free::operator()(pg_result* result) const { PQclear(result); }

PgResult::PgResult(pg_result* result) : result_(result) {}

int PgResult::rows() const { return PQntuples(result_.get()); }

bool PgResult::IsNull(int row, int column) const {
  return PQgetisnull(result_.get(), row, column) != 0;
}

std::string PgResult::Text(int row, int column) const {
  return PQgetvalue(result_.get(), row, column);
}

std::optional<std::string> PgResult::OptionalText(int row, int column) const {
  if (IsNull(row, column)) return std::nullopt;
  return Text(row, column);
}

int64_t PgResult::Integer(int row, int column) const {
  return std::strtoll(PQgetvalue(result_.get(), row, column), nullptr, 10);
}

void PgConnection::Finish::operator()(pg_conn* connection) const { PQfinish(connection); }

PgConnection::PgConnection(const std::string& uri) : uri_(uri), connection_(Connect(uri)) {
  if (!connection_) throw DatabaseError("PostgreSQL: out of memory while connecting");
  if (PQstatus(connection_.get()) != CONNECTION_OK) Fail("cannot connect");
  // Notices ("already exists, skipping") tell nothing an operator acts on; libpq would print
  // them on the hub's standard error.
  PQsetNoticeProcessor(
      connection_.get(), [](void*, const char*) {}, nullptr);
}

void PgConnection::Reconnect() {
  PQreset(connection_.get());
  if (PQstatus(connection_.get()) != CONNECTION_OK) Fail("cannot connect");
}

PgResult PgConnection::Exec(const std::string& sql, const std::vector<PgParam>& params) {
  std::vector<const char*> values;
  for (const PgParam& param : params) values.push_back(param ? param->c_str() : nullptr);
  PgResult result(params.empty() ? PQexec(connection_.get(), sql.c_str())
                                 : PQexecParams(connection_.get(), sql.c_str(),
                                                static_cast<int>(values.size()), nullptr,
                                                values.data(), nullptr, nullptr, 0));
  const ExecStatusType status = PQresultStatus(result.result_.get());
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
  // libpq does not always mark the connection bad at once when the server went away: an error
  // libpq made itself (no SQLSTATE), a connection exception (class 08) or the server shutting
  // down (57P01..57P03) all mean the connection is of no more use.
  const char* state = PQresultErrorField(result.result_.get(), PG_DIAG_SQLSTATE);
  const std::string code = state != nullptr ? state : "";
  const bool lost = code.empty() || code.rfind("08", 0) == 0 || code.rfind("57P0", 0) == 0;
  Fail("statement failed", lost);
}

std::string PgConnection::Redacted(std::string message, const std::string& uri) {
  for (const std::string& password : PasswordsIn(uri)) {
    Replace(message, password);
    Replace(message, PercentDecoded(password));
  }
  return message;
}

void PgConnection::Fail(const std::string& what, bool lost) const {
  const std::string message =
      Redacted("PostgreSQL: " + what + ": " + Trimmed(PQerrorMessage(connection_.get())), uri_);
  if (lost || PQstatus(connection_.get()) != CONNECTION_OK) throw ConnectionLostError(message);
  throw DatabaseError(message);
}

}  // namespace zlv
