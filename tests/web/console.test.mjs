// The web console as a user drives it, in headless chromium: one browser, the steps in
// order, as they depend on what the earlier ones exported.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const url = process.env.ZELVAR_CONSOLE_URL;
const output = process.env.ZELVAR_CONSOLE_OUTPUT;
const serverFile = process.env.ZELVAR_CONSOLE_SERVER_FILE;
const shots = process.env.ZELVAR_CONSOLE_SHOTS;
const api = url + '/api';

function chromiumPath() {
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

async function shot(page, name) {
  if (shots) await page.screenshot({ path: join(shots, 'web-' + name + '.png'), fullPage: false });
}

// The page's own sign-in, typed with the keyboard as a user would.
async function signIn(page, user, password, company) {
  await page.goto(url);
  const field = page.getByRole('textbox', { name: 'Usuario', exact: true });
  await field.waitFor();
  await field.focus();
  await page.keyboard.type(user);
  await page.keyboard.press('Tab');
  await page.keyboard.type(password);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Control+A');
  await page.keyboard.type(String(company));
  await page.keyboard.press('Enter');
}

// waitForFunction evaluates a text, which the page's policy forbids: poll instead.
async function until(page, predicate) {
  for (let i = 0; i < 150; ++i) {
    if (await page.evaluate(predicate)) return;
    await page.waitForTimeout(100);
  }
  assert.fail('la condición no se cumplió: ' + predicate);
}

async function runOutcome(page) {
  await page.locator('#resultado').waitFor({ state: 'visible', timeout: 30000 });
  return page.locator('#veredicto').textContent();
}

test('la consola web en un navegador', async (t) => {
  const profile = mkdtempSync(join(tmpdir(), 'zelvar-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    // Playwright adds --no-sandbox by itself without the sandbox: only root needs that.
    chromiumSandbox: process.getuid() !== 0,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--lang=es-419'],
    viewport: { width: 1280, height: 800 },
    locale: 'es-CO',
    acceptDownloads: true,
  });
  context.setDefaultTimeout(15000);
  const page = context.pages()[0] || await context.newPage();
  const scriptErrors = [];
  page.on('pageerror', (e) => scriptErrors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error' && !/401|403|404/.test(m.text())) scriptErrors.push(m.text()); });
  let writtenNumber = 0;
  let downloaded = '';

  try {
    await t.test('una contraseña equivocada no abre la sesión', async () => {
      await signIn(page, 'ana', 'otra', 1);
      await assert.doesNotReject(page.getByRole('alert').filter({ hasText: 'Usuario o contraseña no válidos.' }).waitFor());
      assert.equal(await page.locator('#consola').isVisible(), false);
      await shot(page, 'inicio');
    });

    await t.test('el inicio de sesión deja una cookie HttpOnly y SameSite=Strict', async () => {
      const answer = page.waitForResponse((r) => r.url() === api + '/sesion' && r.request().method() === 'POST');
      await signIn(page, 'ana', 'secreto', 1);
      const response = await answer;
      assert.equal(response.status(), 200);
      const cookie = await response.headerValue('set-cookie');
      assert.match(cookie, /HttpOnly/);
      assert.match(cookie, /SameSite=Strict/);
      assert.doesNotMatch(JSON.stringify(await response.json()), /zelvar_sesion|token/);
      await page.getByText('Usuario ana · Empresa 1').waitFor();
      assert.deepEqual(await page.evaluate(() => document.cookie), '');
      const csp = (await page.request.get(url)).headers()['content-security-policy'];
      assert.match(csp, /script-src 'self'/);
      assert.doesNotMatch(csp, /unsafe-inline/);
    });

    await t.test('un ensayo da el resumen y no escribe archivo', async () => {
      await page.getByLabel('Fecha del proceso (dd/mm/aaaa)').fill('31/12/2026');
      await page.getByRole('button', { name: 'Ensayar (resumen sin archivo)' }).click();
      assert.equal(await runOutcome(page), 'Ensayo: no se escribió ningún archivo.');
      const total = page.locator('#totales tbody tr').first();
      assert.equal(await total.locator('th').textContent(), 'Total');
      const [debits, credits, difference] = await total.locator('td').allTextContents();
      assert.equal(debits, credits);
      assert.equal(difference, '0.00');
      assert.ok(await page.locator('#totales tbody tr', { hasText: 'Clase de cuenta 5' }).count() === 1);
      assert.ok(await page.locator('#totales tbody tr', { hasText: 'Categoría NOMINA' }).count() === 1);
      assert.deepEqual(readdirSync(output, { withFileTypes: false }).length, 0);
      await shot(page, 'ensayo');
    });

    await t.test('una exportación con errores: el archivo, su registro y el reporte en PDF', async () => {
      await page.getByLabel('Fecha del proceso (dd/mm/aaaa)').fill('31/10/2026');
      await page.getByRole('button', { name: 'Exportar', exact: true }).click();
      assert.equal(await runOutcome(page), 'El Proceso Terminó con Errores.');
      await page.locator('#errores li', { hasText: 'no existe en la página de códigos' }).waitFor();
      assert.equal(await page.locator('#barra').evaluate((e) => e.value), 100);
      await shot(page, 'exportacion');

      const report = page.getByRole('link', { name: 'Reporte de errores (PDF)' });
      const pdf = await page.request.get(new URL(await report.getAttribute('href'), url).href);
      assert.equal(pdf.headers()['content-type'], 'application/pdf');
      const bytes = await pdf.body();
      assert.equal(bytes.subarray(0, 5).toString(), '%PDF-');
      const file = join(profile, 'reporte.pdf');
      writeFileSync(file, bytes);
      const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
      assert.match(text, /no existe en la página de códigos/);

      const download = page.waitForEvent('download');
      await page.getByRole('link', { name: /^Descargar ZNmIncos31102026_E1\.txt$/ }).click();
      downloaded = join(profile, 'descargado.txt');
      await (await download).saveAs(downloaded);
      assert.deepEqual(readFileSync(downloaded), readFileSync(join(output, 'ZNmIncos31102026_E1.txt')));

      const entry = page.locator('#registro tbody tr', { hasText: 'ZNmIncos31102026_E1.txt' });
      await entry.waitFor();
      writtenNumber = Number(await entry.locator('th').textContent());
      assert.match(await entry.textContent(), /escrito.*ana/);
    });

    await t.test('una fecha ya exportada no se exporta otra vez sin pedirlo', async () => {
      await page.getByRole('button', { name: 'Exportar', exact: true }).click();
      assert.match(await runOutcome(page), /ya se exportó: exportación \d+ .*Exportar otra vez/);
    });

    await t.test('el avance llega mientras corre', async () => {
      await page.getByLabel('Fecha del proceso (dd/mm/aaaa)').fill('15/11/2026');
      await page.getByRole('button', { name: 'Ensayar (resumen sin archivo)' }).click();
      const seen = new Set();
      const states = new Set();
      let shown = false;
      while (!(await page.locator('#resultado').isVisible())) {
        const value = await page.locator('#barra').evaluate((e) => e.value);
        seen.add(value);
        states.add(await page.locator('#estado-avance').textContent());
        if (!shown && value > 0 && value < 100) {
          await shot(page, 'avance');
          shown = true;
        }
        await page.waitForTimeout(20);
      }
      assert.equal(await page.locator('#veredicto').textContent(), 'Ensayo: no se escribió ningún archivo.');
      // On a fast machine the lines may pass between two looks: the elapsed time still
      // shows the run reporting while it reads the detail.
      const midway = [...seen].some((v) => v > 0 && v < 100);
      const ticking = [...states].some((text) => /· [1-9]\d*\.\d s$|· 0\.[1-9] s$/.test(text ?? ''));
      assert.ok(midway || ticking, 'avance visto: ' + [...seen].join(', ') + ' / ' + [...states].join(' | '));
      assert.match(await page.locator('#estado-avance').textContent(), /^100 % · (\d+) de \1 registros · \d+\.\d s$/);
    });

    await t.test('Detener Proceso detiene una exportación', async () => {
      await page.getByRole('button', { name: 'Exportar', exact: true }).click();
      await until(page, () => !document.getElementById('detener').disabled);
      assert.equal(await page.getByRole('button', { name: 'Exportar', exact: true }).isDisabled(), true);
      await page.getByRole('button', { name: 'Detener Proceso' }).click();
      assert.match(await runOutcome(page), /^Proceso detenido por el usuario/);
      assert.equal(await page.getByRole('button', { name: 'Detener Proceso' }).isDisabled(), true);
    });

    await t.test('el registro se filtra y un archivo se verifica contra él', async () => {
      await page.getByLabel('Estado').selectOption('escrito');
      await page.getByRole('button', { name: 'Filtrar' }).click();
      await until(page, () => [...document.querySelectorAll('#registro tbody tr td:nth-child(3)')]
        .every((td) => td.textContent === 'escrito'));
      await page.getByLabel('Verificar un archivo contra el registro').setInputFiles(downloaded);
      await page.getByRole('button', { name: 'Verificar' }).click();
      await page.locator('#verificacion', { hasText: 'El archivo es el de la exportación ' + writtenNumber }).waitFor();
      const changed = join(profile, 'cambiado.txt');
      writeFileSync(changed, Buffer.concat([readFileSync(downloaded), Buffer.from('x')]));
      await page.getByLabel('Verificar un archivo contra el registro').setInputFiles(changed);
      await page.getByRole('button', { name: 'Verificar' }).click();
      await page.locator('#verificacion', { hasText: 'no corresponde a ninguna exportación' }).waitFor();
    });

    await t.test('una reversa pide confirmación y se registra', async () => {
      const reverse = page.getByRole('button', { name: 'Reversar la exportación ' + writtenNumber });
      page.once('dialog', (d) => d.dismiss());
      await reverse.click();
      assert.equal(readdirSync(output).some((f) => f.includes('_REVERSA')), false);
      page.once('dialog', (d) => { assert.match(d.message(), /¿Reversar la exportación/); d.accept(); });
      await reverse.click();
      await page.getByRole('alert').filter({ hasText: /Reversa escrita: ZNmIncos31102026_E1_REVERSA\.txt/ }).waitFor();
      assert.ok(readdirSync(output).includes('ZNmIncos31102026_E1_REVERSA.txt'));
      await page.getByLabel('Estado').selectOption('');
      await page.getByRole('button', { name: 'Filtrar' }).click();
      await page.locator('#registro tbody tr', { hasText: 'reversa de ' + writtenNumber }).waitFor();
      await shot(page, 'registro');
    });

    await t.test('un cambio sin la ficha de seguridad se rechaza', async () => {
      const forged = await page.request.post(api + '/ejecuciones', { data: { fecha: '31/12/2026' } });
      assert.equal(forged.status(), 403);
      const noSql = await page.request.post(url.replace('/consola', '') + '/metodo/EjecutarSQL', { data: {} });
      assert.equal(noSql.status(), 401);  // the console's cookie is no API session
    });

    await t.test('en un teléfono la página se lee sin desplazarse de lado', async () => {
      await page.setViewportSize({ width: 390, height: 844 });
      const wide = await page.evaluate(() => [...document.querySelectorAll('body *')]
        .filter((e) => e.getBoundingClientRect().right > window.innerWidth + 1 && !e.closest('.desplazable'))
        .map((e) => e.tagName + '#' + e.id));
      assert.deepEqual(wide, []);
      await page.locator('#titulo-proceso').scrollIntoViewIfNeeded();
      await shot(page, 'telefono');
      await page.setViewportSize({ width: 1280, height: 800 });
    });

    await t.test('cerrar sesión vuelve al inicio y la cookie ya no sirve', async () => {
      await page.getByRole('button', { name: 'Cerrar sesión' }).click();
      await page.getByRole('alert').filter({ hasText: 'Sesión cerrada.' }).waitFor();
      assert.equal(await page.locator('#consola').isVisible(), false);
      assert.equal((await page.request.get(api + '/sesion')).status(), 401);
    });

    await t.test('otra empresa no ve ni descarga el archivo de la primera', async () => {
      await signIn(page, 'ana', 'secreto', 2);
      await page.getByText('Usuario ana · Empresa 2').waitFor();
      await page.locator('#registro tbody tr', { hasText: 'No hay exportaciones' }).waitFor();
      const other = await page.request.get(api + '/registro/' + writtenNumber + '/archivo');
      assert.equal(other.status(), 404);
      assert.match((await other.json()).error, /La empresa 2 no tiene registrado ese archivo/);
      const progress = await page.request.get(api + '/ejecuciones/0123/progreso');
      assert.equal(progress.status(), 404);
    });

    await t.test('una sesión vencida vuelve al inicio con su aviso', async () => {
      execFileSync('sqlite3', [serverFile, 'UPDATE GN_SESAP SET SEG_EXPI = 0']);
      await page.getByRole('button', { name: 'Filtrar' }).click();
      await page.getByRole('alert').filter({ hasText: 'Sesión no válida o vencida' }).waitFor();
      assert.equal(await page.locator('#inicio').isVisible(), true);
    });

    assert.deepEqual(scriptErrors, []);
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
});
