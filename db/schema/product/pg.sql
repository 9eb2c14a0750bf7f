-- The product's own tables (PostgreSQL): not the suite's, so they are created on first
-- use (or by "znmincos admin create-tables") and never dropped by the module. Only
-- CREATE statements: a database that lacks one gets it as written here.

-- Sessions of the application servers: any server behind the same database accepts
-- a token that another issued. Only the SHA-256 of the token is kept (hex); times
-- are seconds since 1970-01-01 UTC.
CREATE TABLE GN_SESAP (
  HSH_TOKE VARCHAR(64)    NOT NULL,
  COD_USUA VARCHAR(30)    NOT NULL,
  COD_EMPR SMALLINT       NOT NULL,
  SEG_CREA BIGINT         NOT NULL,
  SEG_EXPI BIGINT         NOT NULL,
  CONSTRAINT PK_GN_SESAP PRIMARY KEY (HSH_TOKE)
);

-- Users of the application server where the database has none of its own (SQLite):
-- salted PBKDF2-SHA256 of the password (hex), never the password.
CREATE TABLE GN_USUAP (
  COD_USUA VARCHAR(30)    NOT NULL,
  SAL_CLAV VARCHAR(64)    NOT NULL,
  HSH_CLAV VARCHAR(128)   NOT NULL,
  NUM_ITER INTEGER        NOT NULL,
  ACT_HORA TIMESTAMP,
  CONSTRAINT PK_GN_USUAP PRIMARY KEY (COD_USUA)
);

-- Export register: one row per interface file written. EST_EXPO: I incomplete (the
-- run ended before its file was confirmed), E written, D stopped by the user, F not
-- written. HAS_ARCH is the SHA-256 of the file's bytes; NRO_ORIG the run reversed.
CREATE TABLE NM_RGINC (
  COD_EMPR SMALLINT       NOT NULL,
  NRO_EXPO INTEGER        NOT NULL,
  FEC_PROC DATE           NOT NULL,
  NOM_ARCH VARCHAR(1000)  NOT NULL,
  HAS_ARCH VARCHAR(64),
  NUM_LINE INTEGER,
  TOT_DEBI NUMERIC(22,2),
  TOT_CRED NUMERIC(22,2),
  COD_PAGI VARCHAR(30),
  COD_USUA VARCHAR(30),
  NOM_MAQU VARCHAR(64),
  FEC_INIC TIMESTAMP      NOT NULL,
  FEC_FINA TIMESTAMP,
  EST_EXPO CHAR(1)        NOT NULL,
  NRO_ORIG INTEGER,
  CONSTRAINT PK_NM_RGINC PRIMARY KEY (COD_EMPR, NRO_EXPO)
);
