// The web console of the payroll accounting interface: plain forms over the server's named
// operations. The session is an HttpOnly cookie; every change sends the session's CSRF token.
'use strict';

(function () {
  const api = '/consola/api';
  let csrf = '';
  let runId = '';
  let stream = null;

  const $ = (id) => document.getElementById(id);

  function show(id, visible) { $(id).hidden = !visible; }

  function notice(text, kind) {
    const el = $('aviso');
    el.textContent = text || '';
    el.className = 'aviso' + (kind ? ' ' + kind : '');
    el.hidden = !text;
  }

  // One call to the server; a 401 sends the user back to sign in.
  async function call(method, path, body) {
    const headers = { 'X-CSRF-Token': csrf };
    const init = { method, headers, credentials: 'same-origin' };
    if (body !== undefined) {
      headers['Content-Type'] = 'application/json';
      init.body = JSON.stringify(body);
    }
    const response = await fetch(api + path, init);
    let data = {};
    if (response.status !== 204) {
      try { data = await response.json(); } catch (e) { data = {}; }
    }
    if (response.status === 401 && path !== '/sesion') {
      signedOut(data.error || 'Sesión no válida o vencida: inicie sesión de nuevo.');
    }
    if (!response.ok) {
      const error = new Error(data.error || ('El servidor respondió ' + response.status + '.'));
      error.status = response.status;
      throw error;
    }
    return data;
  }

  function signedOut(message) {
    csrf = '';
    if (stream) { stream.close(); stream = null; }
    show('consola', false);
    show('salir', false);
    show('quien', false);
    show('inicio', true);
    notice(message, message ? 'error' : '');
    $('clave').value = '';
    $('usuario').focus();
  }

  function signedIn(session) {
    csrf = session.csrf;
    $('quien').textContent = 'Usuario ' + session.usuario + ' · Empresa ' + session.empresa;
    show('inicio', false);
    show('quien', true);
    show('salir', true);
    show('consola', true);
    $('fecha').focus();
    loadRegister();
  }

  async function start() {
    try {
      signedIn(await call('GET', '/sesion'));
      notice('');
    } catch (e) {
      signedOut(e.status === 401 ? '' : e.message);
    }
  }

  $('form-inicio').addEventListener('submit', async (event) => {
    event.preventDefault();
    notice('');
    try {
      await call('POST', '/sesion', {
        usuario: $('usuario').value, clave: $('clave').value, empresa: $('empresa').value,
      });
      $('clave').value = '';
      signedIn(await call('GET', '/sesion'));
    } catch (e) {
      notice(e.message, 'error');
      $('clave').select();
    }
  });

  $('salir').addEventListener('click', async () => {
    try { await call('DELETE', '/sesion'); } catch (e) { /* signed out either way */ }
    signedOut('');
    notice('Sesión cerrada.', 'bien');
  });

  // --- the run ---------------------------------------------------------------------

  function row(table, cells) {
    const tr = document.createElement('tr');
    cells.forEach((cell, i) => {
      const td = document.createElement(i === 0 ? 'th' : 'td');
      if (i === 0) td.scope = 'row';
      if (cell instanceof Node) td.appendChild(cell); else td.textContent = cell;
      tr.appendChild(td);
    });
    table.querySelector('tbody').appendChild(tr);
  }

  function link(text, href, download) {
    const a = document.createElement('a');
    a.textContent = text;
    a.href = href;
    if (download) a.setAttribute('download', '');
    else a.target = '_blank';
    return a;
  }

  function running(on) {
    $('ensayar').disabled = on;
    $('exportar').disabled = on;
    $('detener').disabled = !on;
  }

  function showOutcome(state) {
    const r = state.resultado || {};
    show('resultado', true);
    $('veredicto').textContent = r.error || r.veredicto || '';
    $('veredicto').className = 'veredicto' + (r.error ? ' error' : '');
    const body = $('totales').querySelector('tbody');
    body.textContent = '';
    if (!r.error && r.debits !== undefined) {
      row($('totales'), ['Total', r.debits, r.credits, r.difference]);
      Object.keys(r.byAccountClass || {}).forEach((k) => {
        const c = r.byAccountClass[k];
        row($('totales'), ['Clase de cuenta ' + (k || '(vacía)'), c.debits, c.credits, c.difference]);
      });
      (r.byCategory || []).forEach((c) => {
        row($('totales'), ['Categoría ' + (c.category || '(sin categoría)'), c.debits, c.credits, c.difference]);
      });
    }
    const links = $('enlaces');
    links.textContent = '';
    if (r.registro) {
      links.appendChild(link('Descargar ' + r.archivo, api + '/registro/' + r.registro + '/archivo', true));
      links.appendChild(document.createTextNode(' '));
    }
    if (state.reporte) {
      links.appendChild(link('Reporte de errores (PDF)', api + '/ejecuciones/' + runId + '/reporte', false));
    }
  }

  function showProgress(state) {
    $('barra').value = state.porcentaje;
    $('barra').textContent = state.porcentaje + ' %';
    $('estado-avance').textContent = state.porcentaje + ' % · ' + state.hechos + ' de ' + state.total +
      ' registros · ' + state.segundos.toFixed(1) + ' s' + (state.nErrores ? ' · ' + state.nErrores + (state.nErrores === 1 ? ' error' : ' errores') : '') +
      (state.deteniendo && !state.terminado ? ' · deteniendo…' : '');
    (state.lineas || []).forEach((text) => {
      const li = document.createElement('li');
      li.textContent = text;
      $('lineas').appendChild(li);
    });
    (state.errores || []).forEach((text) => {
      const li = document.createElement('li');
      li.textContent = text.replace(/<[^>]*>/g, '');
      $('errores').appendChild(li);
      show('titulo-errores', true);
    });
  }

  function watch(id) {
    runId = id;
    // The server answers one event at a time and the browser asks again at once.
    stream = new EventSource(api + '/ejecuciones/' + id + '/progreso');
    stream.addEventListener('progreso', (event) => showProgress(JSON.parse(event.data)));
    stream.addEventListener('fin', (event) => {
      const state = JSON.parse(event.data);
      stream.close();
      stream = null;
      showProgress(state);
      showOutcome(state);
      running(false);
      loadRegister();
    });
    stream.onerror = async () => {
      // A closed answer is the normal way between events; a lost session is not.
      if (stream && stream.readyState === EventSource.CLOSED) {
        stream = null;
        running(false);
        try { await call('GET', '/sesion'); } catch (e) { /* call() handles a 401 */ }
      }
    };
  }

  $('form-proceso').addEventListener('submit', async (event) => {
    event.preventDefault();
    const dryRun = (event.submitter && event.submitter.value) === 'ensayo';
    notice('');
    show('resultado', false);
    $('lineas').textContent = '';
    $('errores').textContent = '';
    show('titulo-errores', false);
    $('barra').value = 0;
    show('avance', true);
    running(true);
    try {
      const started = await call('POST', '/ejecuciones', {
        fecha: $('fecha').value, simulacion: dryRun, repetir: $('repetir').checked,
      });
      watch(started.id);
    } catch (e) {
      running(false);
      notice(e.message, 'error');
    }
  });

  $('detener').addEventListener('click', async () => {
    if (!runId) return;
    try { await call('POST', '/ejecuciones/' + runId + '/detencion', {}); } catch (e) { notice(e.message, 'error'); }
  });

  // --- the register ----------------------------------------------------------------

  async function loadRegister() {
    const params = new URLSearchParams();
    ['fecha', 'estado', 'archivo', 'usuario'].forEach((name) => {
      const value = $('f-' + name).value.trim();
      if (value) params.set(name, value);
    });
    let data;
    try {
      data = await call('GET', '/registro' + (params.toString() ? '?' + params : ''));
    } catch (e) {
      if (e.status !== 401) notice(e.message, 'error');
      return;
    }
    const body = $('registro').querySelector('tbody');
    body.textContent = '';
    data.exportaciones.forEach((r) => {
      const actions = document.createElement('span');
      if (r.estado === 'escrito' || r.estado === 'detenido') {
        actions.appendChild(link('Descargar', api + '/registro/' + r.numero + '/archivo', true));
        if (r.reversaDe === undefined) {
          const b = document.createElement('button');
          b.type = 'button';
          b.textContent = 'Reversar';
          b.setAttribute('aria-label', 'Reversar la exportación ' + r.numero);
          b.addEventListener('click', () => reverse(r));
          actions.appendChild(document.createTextNode(' '));
          actions.appendChild(b);
        }
      }
      row($('registro'), [String(r.numero), r.fecha, r.estado + (r.reversaDe !== undefined ? ' (reversa de ' +
        r.reversaDe + ')' : ''), r.archivo, String(r.lineas), r.debitos, r.creditos, r.usuario, actions]);
    });
    if (!data.exportaciones.length) row($('registro'), ['—', 'No hay exportaciones con ese filtro.', '', '', '', '', '', '', '']);
  }

  async function reverse(r) {
    if (!window.confirm('¿Reversar la exportación ' + r.numero + ' del ' + r.fecha + ' (' + r.archivo +
      ')? Se escribe un archivo con la naturaleza de cada línea invertida.')) return;
    try {
      const done = await call('POST', '/registro/' + r.numero + '/reversa', {});
      notice('Reversa escrita: ' + done.archivo + ' (' + done.lineas + ' líneas), exportación ' + done.numero + '.', 'bien');
      loadRegister();
    } catch (e) {
      notice(e.message, 'error');
    }
  }

  $('form-filtro').addEventListener('submit', (event) => { event.preventDefault(); loadRegister(); });

  $('form-verificar').addEventListener('submit', async (event) => {
    event.preventDefault();
    const file = $('archivo-verificar').files[0];
    if (!file) return;
    try {
      const digest = await crypto.subtle.digest('SHA-256', await file.arrayBuffer());
      const sha256 = [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
      const result = await call('POST', '/registro/verificacion', { sha256 });
      $('verificacion').textContent = result.texto;
      $('verificacion').className = result.coincide ? 'bien' : 'error';
    } catch (e) {
      $('verificacion').textContent = e.message;
      $('verificacion').className = 'error';
    }
  });

  start();
}());
