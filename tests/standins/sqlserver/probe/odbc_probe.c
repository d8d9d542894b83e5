/* Drives an ODBC driver from a line script so that tests can talk to the stand-in through
 * the real client. Every text crosses the script and the output as hex of its UTF-8 bytes,
 * so quotes, brackets, line breaks and long values need no escaping.
 *
 * usage: odbc_probe CONNECTION-STRING [LOGIN-TIMEOUT-SECONDS] < script
 *
 * script lines:
 *   exec HEXSQL [PARAM...]     SQLExecDirect with parameters bound in order
 *   prepare HEXSQL             SQLPrepare on the current statement
 *   execute [PARAM...]         SQLExecute of the prepared statement
 *   rerun                      SQLExecute again with the parameters as they are bound
 *   autocommit on|off          SQL_ATTR_AUTOCOMMIT
 *   commit | rollback          SQLEndTran
 *   timeout SECONDS            SQL_ATTR_QUERY_TIMEOUT of later statements
 *   newstmt                    drop the statement handle and take a fresh one
 * PARAM: w:HEX wide text (SQL_WVARCHAR), W:HEX wide long text (SQL_WLONGVARCHAR),
 *        c:HEX narrow text, i:NUMBER 32-bit integer, n NULL text
 *
 * output lines:
 *   CONNECTED | CONNECT_FAILED, each preceded by its DIAG lines
 *   DIAG SQLSTATE NATIVE HEXMESSAGE
 *   COLS NAMEHEX:SQLTYPE ...   then ROW VALUE ... (hex or NULL) for each row
 *   ROWCOUNT N                 after each result of a statement
 *   OK | FAILED                end of each script line
 */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* parse_params fails the line when there are more parameters than this. */
enum { MAX_PARAMS = 2200 };

/* There is one environment, one connection and one current statement; every script line acts on
   stmt_, which newstmt replaces. */
static SQLHENV env_;
static SQLHDBC dbc_;
static SQLHSTMT stmt_;
/* Kept so that new_statement applies it to each fresh statement handle; 0 means no timeout has
   been set. */
static SQLINTEGER query_timeout_ = 0;

/* Holds one buffer bound by SQLBindParameter. The driver reads it at execute time, so params_
   stays filled between lines and "rerun" can run with the same values. indicator is the byte
   length or SQL_NULL_DATA, and an integer is bound through the address of number. */
typedef struct {
  SQLSMALLINT c_type;
  SQLSMALLINT sql_type;
  void* data;
  SQLLEN length;
  SQLLEN indicator;
  SQLINTEGER number;
} Param;

static Param params_[MAX_PARAMS];
static int param_count_ = 0;

/* Two lowercase digits per byte, high half first: 0x4A prints "4a". */
static void print_hex(const unsigned char* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < size; ++i) {
    putchar(digits[data[i] >> 4]);
    putchar(digits[data[i] & 15]);
  }
}

/* Reads strlen/2 bytes, so an odd last digit is dropped: "414" gives one byte, "A". One extra byte
   is allocated for a NUL so the result can be passed as SQL_NTS text; the caller frees it. */
static size_t from_hex(const char* hex, unsigned char** out) {
  size_t n = strlen(hex) / 2;
  *out = malloc(n + 1);
  for (size_t i = 0; i < n; ++i) {
    unsigned int byte;
    sscanf(hex + 2 * i, "%2x", &byte);
    (*out)[i] = (unsigned char)byte;
  }
  (*out)[n] = 0;
  return n;
}

/* UTF-8 to the driver's 16-bit SQLWCHAR, with surrogate pairs above U+FFFF. */
static size_t utf8_to_utf16(const unsigned char* in, size_t size, SQLWCHAR** out) {
  *out = malloc((size + 1) * 2 * sizeof(SQLWCHAR));
  /* The buffer allows two units per input byte plus a terminator, more than enough since four
     bytes yield at most two units. The lead byte alone decides the sequence length, and a sequence
     cut short at the end becomes U+FFFD, one byte at a time. */
  size_t n = 0;
  for (size_t i = 0; i < size;) {
    unsigned long cp;
    if (in[i] < 0x80) {
      cp = in[i++];
    } else if ((in[i] & 0xE0) == 0xC0 && i + 1 < size) {
      cp = ((in[i] & 0x1Ful) << 6) | (in[i + 1] & 0x3F);
      i += 2;
    } else if ((in[i] & 0xF0) == 0xE0 && i + 2 < size) {
      cp = ((in[i] & 0x0Ful) << 12) | ((in[i + 1] & 0x3Ful) << 6) | (in[i + 2] & 0x3F);
      i += 3;
    } else if (i + 3 < size) {
      cp = ((in[i] & 0x07ul) << 18) | ((in[i + 1] & 0x3Ful) << 12) | ((in[i + 2] & 0x3Ful) << 6) |
           (in[i + 3] & 0x3F);
      i += 4;
    } else {
      cp = 0xFFFD;
      i++;
    }
    /* Example: U+1F600 becomes 0xF600 after the subtraction, which splits into 0xD83D and 0xDE00. */
    if (cp >= 0x10000) {
      cp -= 0x10000;
      (*out)[n++] = (SQLWCHAR)(0xD800 + (cp >> 10));
      (*out)[n++] = (SQLWCHAR)(0xDC00 + (cp & 0x3FF));
    } else {
      (*out)[n++] = (SQLWCHAR)cp;
    }
  }
  (*out)[n] = 0;
  return n;
}

/* Walks the records from 1 and stops as soon as SQLGetDiagRec returns anything but SQL_SUCCESS. */
static void print_diag(SQLSMALLINT type, SQLHANDLE handle) {
  SQLCHAR state[6];
  SQLINTEGER native;
  SQLCHAR message[4096];
  SQLSMALLINT length;
  for (SQLSMALLINT i = 1; SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message,
                                        &length) == SQL_SUCCESS;
       ++i) {
    printf("DIAG %s %d ", state, (int)native);
    print_hex(message, strlen((char*)message));
    putchar('\n');
  }
}

static void clear_params(void) {
  for (int i = 0; i < param_count_; ++i) free(params_[i].data);
  param_count_ = 0;
}

/* Space-separated words, and the earlier parameters are freed first. "w:c3a9" (é) becomes one
   UTF-16 unit with length 2 bytes. Any word without a w:, W:, c: or i: prefix, including "n",
   binds NULL text. */
static int parse_params(char* rest) {
  clear_params();
  for (char* word = strtok(rest, " \n"); word; word = strtok(NULL, " \n")) {
    if (param_count_ == MAX_PARAMS) return 0;
    Param* p = &params_[param_count_++];
    memset(p, 0, sizeof *p);
    if (strncmp(word, "w:", 2) == 0 || strncmp(word, "W:", 2) == 0) {
      unsigned char* bytes;
      size_t size = from_hex(word + 2, &bytes);
      SQLWCHAR* wide;
      size_t units = utf8_to_utf16(bytes, size, &wide);
      free(bytes);
      p->c_type = SQL_C_WCHAR;
      p->sql_type = word[0] == 'W' ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
      p->data = wide;
      p->length = (SQLLEN)(units * sizeof(SQLWCHAR));
      p->indicator = p->length;
    } else if (strncmp(word, "c:", 2) == 0) {
      unsigned char* bytes;
      size_t size = from_hex(word + 2, &bytes);
      p->c_type = SQL_C_CHAR;
      p->sql_type = SQL_VARCHAR;
      p->data = bytes;
      p->length = (SQLLEN)size;
      p->indicator = p->length;
    } else if (strncmp(word, "i:", 2) == 0) {
      p->c_type = SQL_C_SLONG;
      p->sql_type = SQL_INTEGER;
      p->number = (SQLINTEGER)strtol(word + 2, NULL, 10);
      p->indicator = 0;
    } else {
      p->c_type = SQL_C_WCHAR;
      p->sql_type = SQL_WVARCHAR;
      p->indicator = SQL_NULL_DATA;
    }
  }
  return 1;
}

/* Resetting first keeps a line with fewer parameters than the last from leaving old bindings
   behind. Column size counts characters for text, at least 1 for empty or NULL values ("w:41"
   gives 1), and is 10 for integers. */
static int bind_params(void) {
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  for (int i = 0; i < param_count_; ++i) {
    Param* p = &params_[i];
    void* value = p->c_type == SQL_C_SLONG ? (void*)&p->number : p->data;
    SQLULEN column_size = 10;
    if (p->c_type == SQL_C_WCHAR)
      column_size = p->length > 0 ? (SQLULEN)p->length / sizeof(SQLWCHAR) : 1;
    if (p->c_type == SQL_C_CHAR) column_size = p->length > 0 ? (SQLULEN)p->length : 1;
    SQLRETURN rc = SQLBindParameter(stmt_, (SQLUSMALLINT)(i + 1), SQL_PARAM_INPUT, p->c_type,
                                    p->sql_type, column_size, 0, value, p->length, &p->indicator);
    if (!SQL_SUCCEEDED(rc)) {
      print_diag(SQL_HANDLE_STMT, stmt_);
      return 0;
    }
  }
  return 1;
}

/* Fetches the value as narrow text into a buffer that doubles in size. A value of 100000 bytes
   comes as 65535 bytes, then the remaining 34465 at offset 65535, whose indicator brings size to
   100000. */
static void print_value(SQLUSMALLINT column) {
  size_t capacity = 65536, size = 0;
  unsigned char* buffer = malloc(capacity);
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc =
        SQLGetData(stmt_, column, SQL_C_CHAR, buffer + size, (SQLLEN)(capacity - size), &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) {
      printf("GETDATA_FAILED");
      free(buffer);
      return;
    }
    if (indicator == SQL_NULL_DATA) {
      printf("NULL");
      free(buffer);
      return;
    }
    if (rc == SQL_SUCCESS_WITH_INFO) {
      /* Truncated: all but the terminator arrived; grow and fetch the rest. */
      size = capacity - 1;
      capacity *= 2;
      buffer = realloc(buffer, capacity);
      continue;
    }
    size += (size_t)indicator;
    break;
  }
  print_hex(buffer, size);
  free(buffer);
}

/* Walks each result through SQLMoreResults until SQL_NO_DATA. If the execute itself returns
   SQL_NO_DATA, the line succeeds and prints no ROWCOUNT. */
static int print_results(SQLRETURN rc) {
  for (;;) {
    if (rc == SQL_SUCCESS_WITH_INFO) print_diag(SQL_HANDLE_STMT, stmt_);
    if (!SQL_SUCCEEDED(rc)) {
      if (rc != SQL_NO_DATA) {
        print_diag(SQL_HANDLE_STMT, stmt_);
        return 0;
      }
      return 1;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt_, &columns);
    if (columns > 0) {
      printf("COLS");
      for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        SQLCHAR name[512];
        SQLSMALLINT name_length, type, digits, nullable;
        SQLULEN size;
        SQLDescribeCol(stmt_, c, name, sizeof name, &name_length, &type, &size, &digits, &nullable);
        putchar(' ');
        print_hex(name, strlen((char*)name));
        printf(":%d", type);
      }
      putchar('\n');
      SQLRETURN fetch;
      while ((fetch = SQLFetch(stmt_)) == SQL_SUCCESS || fetch == SQL_SUCCESS_WITH_INFO) {
        printf("ROW");
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
          putchar(' ');
          print_value(c);
        }
        putchar('\n');
      }
      if (fetch != SQL_NO_DATA) {
        print_diag(SQL_HANDLE_STMT, stmt_);
        return 0;
      }
    }
    /* Printed for every result, including those with rows; -1 stays if SQLRowCount sets nothing. */
    SQLLEN count = -1;
    SQLRowCount(stmt_, &count);
    printf("ROWCOUNT %ld\n", (long)count);
    rc = SQLMoreResults(stmt_);
  }
}

static void new_statement(void) {
  if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
  if (query_timeout_ > 0)
    SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)(SQLLEN)query_timeout_, 0);
}

/* Returns 1 for OK. A blank line does nothing and succeeds. SQL_CLOSE ends any open cursor from
   the previous line but keeps both the prepared text and the bindings. */
static int run_line(char* line) {
  char* command = strtok(line, " \n");
  char* rest = strtok(NULL, "\n");
  if (!command) return 1;
  if (strcmp(command, "exec") == 0 || strcmp(command, "prepare") == 0) {
    char* sql_hex = strtok(rest, " ");
    char* param_text = strtok(NULL, "\n");
    unsigned char* sql;
    from_hex(sql_hex ? sql_hex : "", &sql);
    SQLFreeStmt(stmt_, SQL_CLOSE);
    /* prepare leaves the parameters alone; execute then parses and binds its own. */
    if (strcmp(command, "prepare") == 0) {
      SQLRETURN rc = SQLPrepare(stmt_, sql, SQL_NTS);
      free(sql);
      if (!SQL_SUCCEEDED(rc)) print_diag(SQL_HANDLE_STMT, stmt_);
      return SQL_SUCCEEDED(rc);
    }
    char empty[] = "";
    if (!parse_params(param_text ? param_text : empty) || !bind_params()) {
      free(sql);
      return 0;
    }
    SQLRETURN rc = SQLExecDirect(stmt_, sql, SQL_NTS);
    free(sql);
    return print_results(rc);
  }
  if (strcmp(command, "execute") == 0) {
    char empty[] = "";
    SQLFreeStmt(stmt_, SQL_CLOSE);
    if (!parse_params(rest ? rest : empty) || !bind_params()) return 0;
    return print_results(SQLExecute(stmt_));
  }
  if (strcmp(command, "rerun") == 0) {
    SQLFreeStmt(stmt_, SQL_CLOSE);
    return print_results(SQLExecute(stmt_));
  }
  if (strcmp(command, "autocommit") == 0) {
    /* Missing text, or text that does not begin with "on", switches autocommit off. */
    SQLULEN on = rest && strncmp(rest, "on", 2) == 0 ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    SQLRETURN rc = SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)on, 0);
    if (!SQL_SUCCEEDED(rc)) print_diag(SQL_HANDLE_DBC, dbc_);
    return SQL_SUCCEEDED(rc);
  }
  if (strcmp(command, "commit") == 0 || strcmp(command, "rollback") == 0) {
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_,
                              strcmp(command, "commit") == 0 ? SQL_COMMIT : SQL_ROLLBACK);
    if (!SQL_SUCCEEDED(rc)) print_diag(SQL_HANDLE_DBC, dbc_);
    return SQL_SUCCEEDED(rc);
  }
  if (strcmp(command, "timeout") == 0) {
    query_timeout_ = rest ? atoi(rest) : 0;
    /* Applies to the current statement now, and through query_timeout_ to statements made later by
       newstmt. */
    SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)(SQLLEN)query_timeout_, 0);
    return 1;
  }
  if (strcmp(command, "newstmt") == 0) {
    new_statement();
    return 1;
  }
  /* An unknown command reports the fixed state XXXXX with the command in hex, then the line fails. */
  printf("DIAG XXXXX 0 ");
  print_hex((const unsigned char*)command, strlen(command));
  putchar('\n');
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s CONNECTION-STRING [LOGIN-TIMEOUT] < script\n", argv[0]);
    return 2;
  }
  /* Line buffering sends each output line on at once to a test reading through a pipe. */
  setvbuf(stdout, NULL, _IOLBF, 0);
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  if (argc > 2)
    SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, (SQLPOINTER)(SQLLEN)atoi(argv[2]), 0);
  SQLRETURN rc =
      SQLDriverConnect(dbc_, NULL, (SQLCHAR*)argv[1], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
  /* Diagnostics are printed whether or not the connect succeeded, before CONNECTED or
     CONNECT_FAILED. */
  print_diag(SQL_HANDLE_DBC, dbc_);
  if (!SQL_SUCCEEDED(rc)) {
    printf("CONNECT_FAILED\n");
    return 1;
  }
  printf("CONNECTED\n");
  new_statement();
  /* The buffer starts at 1 MiB and doubles; the +2 check keeps room for the next character plus
     the NUL. */
  size_t capacity = 1 << 20;
  char* line = malloc(capacity);
  size_t length = 0;
  int c;
  /* Lines can be megabytes long, so read them by hand. */
  for (;;) {
    c = getchar();
    if (c == EOF || c == '\n') {
      /* A bare newline still runs, as a blank line, and prints OK. A last line with no newline is
         run, but nothing runs for an empty line at EOF. */
      if (length > 0 || c == '\n') {
        line[length] = 0;
        printf(run_line(line) ? "OK\n" : "FAILED\n");
        length = 0;
      }
      if (c == EOF) break;
      continue;
    }
    if (length + 2 >= capacity) {
      capacity *= 2;
      line = realloc(line, capacity);
    }
    line[length++] = (char)c;
  }
  free(line);
  clear_params();
  SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  SQLFreeHandle(SQL_HANDLE_ENV, env_);
  return 0;
}
