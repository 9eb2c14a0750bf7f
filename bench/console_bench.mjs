// The export of 15/11/2026 started from the web console in headless chromium, best of three:
// from the click on "Exportar" to the summary on the page; and the progress events the page
// received per second while the run went on.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const url = process.env.ZELVAR_CONSOLE_URL;
const profile = mkdtempSync(join(tmpdir(), 'zelvar-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim(),
  headless: true,
  chromiumSandbox: process.getuid() !== 0,
  args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
  viewport: { width: 1280, height: 800 },
});
context.setDefaultTimeout(600000);
const page = context.pages()[0] || await context.newPage();
await page.goto(url);
await page.getByRole('textbox', { name: 'Usuario', exact: true }).fill('ana');
await page.getByLabel('Contraseña').fill('banco');
await page.getByRole('button', { name: 'Iniciar sesión' }).click();
await page.getByText('Usuario ana · Empresa 1').waitFor();
await page.getByLabel('Fecha del proceso (dd/mm/aaaa)').fill('15/11/2026');
await page.getByLabel('Exportar otra vez una fecha ya exportada').check();

let best = 1e9;
let bestRate = 0;
for (let i = 0; i < 3; ++i) {
  const events = [];
  const listener = (r) => { if (r.url().endsWith('/progreso')) events.push(Date.now()); };
  page.on('response', listener);
  const start = Date.now();
  await page.getByRole('button', { name: 'Exportar', exact: true }).click();
  await page.locator('#resultado').waitFor({ state: 'visible' });
  const seconds = (Date.now() - start) / 1000;
  page.off('response', listener);
  const verdict = await page.locator('#veredicto').textContent();
  if (verdict !== 'El Proceso Terminó Exitosamente.') throw new Error('the run ended: ' + verdict);
  best = Math.min(best, seconds);
  bestRate = Math.max(bestRate, events.length > 1 ? (events.length - 1) / ((events.at(-1) - events[0]) / 1000) : 0);
}
console.log('seconds=' + best.toFixed(3));
console.log('progress_per_second=' + bestRate.toFixed(1));
await context.close();
rmSync(profile, { recursive: true, force: true });
