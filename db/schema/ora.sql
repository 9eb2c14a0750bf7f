-- Payroll accounting interface: the suite's tables as the demo database has them (Oracle 12c or later),
-- with audit columns, keys and indexes beyond the ones the module reads (db/schema/suite/).
-- The product's own tables are in db/schema/product/.
-- PL/SQL blocks end with a line holding a single '/'.
-- Codes whose length varies are VARCHAR; user and program codes are VARCHAR2(8)
-- in every database so that PostgreSQL does not hand them back blank-padded.
-- No foreign keys: the suite's tables are loaded in bulk and in any order.

BEGIN
  FOR t IN (SELECT table_name FROM user_tables
             WHERE table_name IN ('NM_DNCMO', 'BI_EMPLE', 'NM_CONTR', 'NM_TNOMI', 'GN_DLOGE', 'GN_PROGR', 'GN_LOGPR', 'GN_RGPRO', 'GN_DLOGF', 'GN_CORMT', 'GN_EMPRE', 'GN_PAISE', 'GN_DIVIP', 'GN_SESAP', 'GN_USUAP', 'NM_RGINC')) LOOP
    EXECUTE IMMEDIATE 'DROP TABLE ' || t.table_name || ' CASCADE CONSTRAINTS PURGE';
  END LOOP;
  FOR s IN (SELECT sequence_name FROM user_sequences
             WHERE sequence_name = 'SQ_GN_DLOGE_RMT_ERRO') LOOP
    EXECUTE IMMEDIATE 'DROP SEQUENCE ' || s.sequence_name;
  END LOOP;
END;
/

-- Companies: the header of the error report.
CREATE TABLE GN_EMPRE (
  COD_EMPR NUMBER(5)      NOT NULL,
  NOM_EMPR VARCHAR2(60)   NOT NULL,
  NIT_EMPR VARCHAR2(20),
  PAI_EMPR NUMBER(5),
  BMP_REPO BLOB,
  ACT_USUA VARCHAR2(8),
  ACT_HORA TIMESTAMP(3),
  ACT_ESTA CHAR(1),
  CONSTRAINT PK_GN_EMPRE PRIMARY KEY (COD_EMPR)
);

CREATE TABLE BI_EMPLE (
  COD_EMPR NUMBER(5)      NOT NULL,
  COD_EMPL NUMBER(15,0)   NOT NULL,
  NOM_EMPL VARCHAR2(25),
  APE_EMPL VARCHAR2(40),
  ACT_USUA VARCHAR2(8),
  ACT_HORA TIMESTAMP(3),
  ACT_ESTA CHAR(1),
  CONSTRAINT PK_BI_EMPLE PRIMARY KEY (COD_EMPR, COD_EMPL)
);

CREATE TABLE NM_CONTR (
  COD_EMPR NUMBER(5)      NOT NULL,
  COD_EMPL NUMBER(15,0)   NOT NULL,
  NRO_CONT VARCHAR2(12)   NOT NULL,
  IND_ACTI CHAR(1),
  COD_CARG VARCHAR2(6),
  COD_CENP NUMBER(5),
  COD_AREA NUMBER(10),
  COD_GPRO NUMBER(5),
  COD_TNOM NUMBER(5),
  ACT_USUA VARCHAR2(8),
  ACT_HORA TIMESTAMP(3),
  ACT_ESTA CHAR(1),
  CONSTRAINT PK_NM_CONTR PRIMARY KEY (COD_EMPR, COD_EMPL, NRO_CONT)
);

-- Payroll classes; NM_DNCMO.CAM_RELA points at COD_TNOM.
CREATE TABLE NM_TNOMI (
  COD_EMPR NUMBER(5)      NOT NULL,
  COD_TNOM NUMBER(5)      NOT NULL,
  NOM_TNOM VARCHAR2(40),
  ACT_USUA VARCHAR2(8),
  ACT_HORA TIMESTAMP(3),
  ACT_ESTA CHAR(1),
  CONSTRAINT PK_NM_TNOMI PRIMARY KEY (COD_EMPR, COD_TNOM)
);

-- Payroll accounting detail.
CREATE TABLE NM_DNCMO (
  COD_EMPR NUMBER(5)      NOT NULL,
  COD_EMPL NUMBER(15,0)   NOT NULL,
  NRO_CONT VARCHAR2(12)   NOT NULL,
  COD_IPRO NUMBER(5),
  TIP_CONT CHAR(1),
  COD_CUEN VARCHAR2(30),
  COD_CCOS NUMBER(5),
  NAT_TRAN CHAR(1),
  VAL_TRAN NUMBER(18,2),
  CAM_ADI3 VARCHAR2(20),
  CAM_RELA NUMBER(5),
  COD_TERC NUMBER(15,0),
  FEC_PROC DATE           NOT NULL
);
-- Date first: the detail query always fixes the date, not always the company.
CREATE INDEX IX_NM_DNCMO_FEC_PROC ON NM_DNCMO (FEC_PROC, COD_EMPR);

CREATE SEQUENCE SQ_GN_DLOGE_RMT_ERRO START WITH 1 INCREMENT BY 1 NOCACHE;

-- Error log of a process run. RMT_ERRO is given by the trigger below when an
-- insert leaves it out (the cached log lets the database number its rows) and
-- kept when given (the direct log writes 0).
CREATE TABLE GN_DLOGE (
  ACT_USUA VARCHAR2(8)    NOT NULL,
  ACT_HORA TIMESTAMP(3)   NOT NULL,
  ACT_ESTA CHAR(1)        NOT NULL,
  COD_EMPR NUMBER(5)      NOT NULL,
  RMT_LOGP NUMBER(10)     NOT NULL,
  COD_USUA VARCHAR2(8)    NOT NULL,
  COD_PROG VARCHAR2(8)    NOT NULL,
  FEC_PROC TIMESTAMP(3)   NOT NULL,
  RMT_ERRO NUMBER(10)     NOT NULL,
  RMT_THRD NUMBER(10)     NOT NULL,
  TXT_ERRO CLOB,
  CONSTRAINT PK_GN_DLOGE PRIMARY KEY (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, RMT_ERRO, RMT_THRD)
);
CREATE OR REPLACE TRIGGER TR_GN_DLOGE_RMT_ERRO
  BEFORE INSERT ON GN_DLOGE
  FOR EACH ROW WHEN (NEW.RMT_ERRO IS NULL)
BEGIN
  :NEW.RMT_ERRO := SQ_GN_DLOGE_RMT_ERRO.NEXTVAL;
END;
/

-- Program master.
CREATE TABLE GN_PROGR (
  COD_PROG VARCHAR2(8)    NOT NULL,
  NOM_PROG VARCHAR2(60),
  ACT_USUA VARCHAR2(8),
  ACT_HORA TIMESTAMP(3),
  ACT_ESTA CHAR(1),
  CONSTRAINT PK_GN_PROGR PRIMARY KEY (COD_PROG)
);

-- Process log header, one row per run.
CREATE TABLE GN_LOGPR (
  COD_EMPR NUMBER(5)      NOT NULL,
  RMT_LOGP NUMBER(10)     NOT NULL,
  COD_USUA VARCHAR2(8)    NOT NULL,
  COD_PROG VARCHAR2(8)    NOT NULL,
  FEC_PROC TIMESTAMP(3),
  HOR_INIC TIMESTAMP(3),
  HOR_FINA TIMESTAMP(3),
  IND_ERRO CHAR(1),
  ACT_USUA VARCHAR2(8),
  ACT_HORA TIMESTAMP(3),
  ACT_ESTA CHAR(1),
  CONSTRAINT PK_GN_LOGPR PRIMARY KEY (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG)
);

-- Process registry: the runs in progress.
CREATE TABLE GN_RGPRO (
  COD_EMPR NUMBER(5)      NOT NULL,
  RMT_IPRO NUMBER(10)     NOT NULL,
  COD_USUA VARCHAR2(8)    NOT NULL,
  COD_PROG VARCHAR2(8)    NOT NULL,
  FEC_PROC TIMESTAMP(3),
  HOR_INIC TIMESTAMP(3),
  EST_PROC CHAR(1),
  ACT_USUA VARCHAR2(8),
  ACT_HORA TIMESTAMP(3),
  ACT_ESTA CHAR(1),
  CONSTRAINT PK_GN_RGPRO PRIMARY KEY (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG)
);

-- Process flags; RMT_FLAG is numbered per company through GN_CORMT.
CREATE TABLE GN_DLOGF (
  ACT_USUA VARCHAR2(8)    NOT NULL,
  ACT_HORA TIMESTAMP(3)   NOT NULL,
  ACT_ESTA CHAR(1)        NOT NULL,
  COD_EMPR NUMBER(5)      NOT NULL,
  RMT_LOGP NUMBER(10)     NOT NULL,
  COD_USUA VARCHAR2(8)    NOT NULL,
  COD_PROG VARCHAR2(8)    NOT NULL,
  FEC_PROC TIMESTAMP(3),
  RMT_FLAG NUMBER(10)     NOT NULL,
  TXT_FLAG CLOB,
  CONSTRAINT PK_GN_DLOGF PRIMARY KEY (COD_EMPR, RMT_FLAG)
);
CREATE INDEX IX_GN_DLOGF_RMT_LOGP ON GN_DLOGF (COD_EMPR, RMT_LOGP);

-- Last sequence number per company and table. The column order is part of
-- the contract: the insert names no columns.
CREATE TABLE GN_CORMT (
  COD_EMPR NUMBER(5)      NOT NULL,
  NOM_TABL VARCHAR2(30)   NOT NULL,
  RMT_MAXI NUMBER(10),
  CONSTRAINT PK_GN_CORMT PRIMARY KEY (COD_EMPR, NOM_TABL)
);

-- Countries.
CREATE TABLE gn_paise (
  cod_pais NUMBER(5)      NOT NULL,
  nom_pais VARCHAR2(40),
  abr_pais VARCHAR2(8),
  ind_pais NUMBER(10),
  cod_mone NUMBER(5),
  act_usua VARCHAR2(8),
  act_hora TIMESTAMP(3),
  act_esta CHAR(1),
  CONSTRAINT pk_gn_paise PRIMARY KEY (cod_pais)
);

-- Political divisions: department (cod_mpio = 0), municipality (cod_loca = 0)
-- and locality rows in one table.
CREATE TABLE gn_divip (
  cod_pais NUMBER(5)      NOT NULL,
  cod_dpto NUMBER(5)      NOT NULL,
  cod_mpio NUMBER(10)     NOT NULL,
  cod_loca NUMBER(10)     NOT NULL,
  nom_mpio VARCHAR2(30),
  act_usua VARCHAR2(8),
  act_hora TIMESTAMP(3),
  act_esta CHAR(1),
  CONSTRAINT pk_gn_divip PRIMARY KEY (cod_pais, cod_dpto, cod_mpio, cod_loca)
);
