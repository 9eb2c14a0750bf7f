-- Optional, for a database administrator: row-level security on the suite's company
-- tables of PostgreSQL, so that a statement sent through zelvar-appserver sees and
-- changes only the rows of the company the user signed in to, whatever it names.
-- zelvar-appserver sets zelvar.empresa in the transaction of every request (SET LOCAL);
-- outside the server the setting is empty and a user who is not the tables' owner sees
-- no row. Owners and superusers are not bound by these policies (ALTER TABLE ... FORCE
-- ROW LEVEL SECURITY binds an owner too).
--
-- Run it in the suite's schema, as the owner of its tables:
--   psql -v ON_ERROR_STOP=1 -c 'SET search_path TO suite' -f company-row-security.pg.sql
-- Run it again after a table is added; it replaces the policies it made before.
DO $zelvar$
DECLARE
  t text;
BEGIN
  FOREACH t IN ARRAY ARRAY['gn_empre', 'bi_emple', 'nm_contr', 'nm_tnomi', 'nm_dncmo', 'gn_dloge',
                           'gn_logpr', 'gn_rgpro', 'gn_dlogf', 'gn_cormt', 'nm_rginc'] LOOP
    IF EXISTS (SELECT 1 FROM information_schema.columns
                WHERE table_schema = current_schema() AND table_name = t AND column_name = 'cod_empr') THEN
      EXECUTE format('ALTER TABLE %I ENABLE ROW LEVEL SECURITY', t);
      EXECUTE format('DROP POLICY IF EXISTS zelvar_empresa ON %I', t);
      EXECUTE format('CREATE POLICY zelvar_empresa ON %I USING (cod_empr = '
                     'NULLIF(current_setting(''zelvar.empresa'', true), '''')::smallint) '
                     'WITH CHECK (cod_empr = NULLIF(current_setting(''zelvar.empresa'', true), '''')::smallint)', t);
    END IF;
  END LOOP;
END
$zelvar$;
