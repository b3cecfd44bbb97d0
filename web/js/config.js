'use strict';
// Builds LU.config once from the host's injected LU_CONFIG and the address's
// query string. The two fields fall through differently on purpose: an empty
// `name` parameter stops the search (and ends in the default), while an empty
// `hypnotist` parameter is skipped.
(function () {
  const DEFAULT_NAME = 'KÆRE GÆST';
  const MAX_UNITS = 13;

  const q = LU.query();
  const inj = globalThis.LU_CONFIG;
  const injected = inj !== null && typeof inj === 'object' ? inj : {};

  let name = q.has('name') ? q.get('name') : injected.name != null ? String(injected.name) : '';
  // trim() covers Unicode white space, line terminators and the byte-order mark.
  name = name.trim().toUpperCase().slice(0, MAX_UNITS);
  if (name === '') name = DEFAULT_NAME;

  const hypnotist = q.get('hypnotist') || (injected.hypnotist ? String(injected.hypnotist) : '') || 'auto';

  LU.config = { name, hypnotist };
})();
