'use strict';
// The room's phone page: every address is relative to "/<token>/", so the token travels with each request.
(function () {
  var $ = function (id) { return document.getElementById(id); };
  var pages = ['search', 'browse', 'queue', 'player', 'drinks'];

  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function refused(r) {
    if (r.status === 403) { location.reload(); throw new Error('refused'); }
    return r;
  }
  function get(path) {
    return fetch('api/' + path, {cache: 'no-store'}).then(refused).then(function (r) { return r.json(); });
  }
  function post(name, params) {
    return fetch('api/' + name, {
      method: 'POST', cache: 'no-store',
      headers: {'Content-Type': 'application/x-www-form-urlencoded'},
      body: new URLSearchParams(params).toString()
    }).then(refused).then(function (r) { return r.json(); });
  }

  var noticeTimer = 0;
  function notice(text) {
    $('notice').textContent = text || '';
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(function () { $('notice').textContent = ''; }, 4000);
  }
  function said(answer) { notice(answer.message || answer.error || ''); return answer; }

  // --- pages ---------------------------------------------------------------
  function show() {
    var name = location.hash.slice(1);
    if (pages.indexOf(name) < 0) name = 'search';
    pages.forEach(function (p) { $(p).classList.toggle('on', p === name); });
    document.querySelectorAll('nav a').forEach(function (a) {
      a.classList.toggle('on', a.getAttribute('href') === '#' + name);
    });
    if (name === 'drinks') loadDrinks();
    if (name === 'search') $('q').focus();
  }
  window.addEventListener('hashchange', show);

  // --- songs ---------------------------------------------------------------
  function songRow(song) {
    var li = el('li');
    var info = el('div', 'info');
    info.appendChild(el('div', 'title', song.title));
    info.appendChild(el('div', 'sub', [song.singer, song.lang, song.code].filter(Boolean).join(' · ')));
    var b = el('button', '', '点歌');
    b.type = 'button';
    b.addEventListener('click', function () {
      post('queue', {code: song.code}).then(said).then(poll).catch(function () {});
    });
    li.appendChild(info);
    li.appendChild(b);
    return li;
  }
  function fill(list, songs, append) {
    var frag = document.createDocumentFragment();
    songs.forEach(function (s) { frag.appendChild(songRow(s)); });
    if (!append) list.textContent = '';
    list.appendChild(frag);
  }

  var asked = 0;
  $('q').addEventListener('input', function () {
    var q = $('q').value.trim();
    var mine = ++asked;
    if (!q) { fill($('results'), []); $('hint').hidden = false; return; }
    get('search?q=' + encodeURIComponent(q)).then(function (a) {
      if (mine !== asked) return;  // a later keystroke's answer counts
      fill($('results'), a.songs || []);
      $('hint').hidden = (a.songs || []).length > 0;
      if (!(a.songs || []).length) $('hint').textContent = '没有找到“' + q + '”';
    }).catch(function () {});
  });

  // --- browse --------------------------------------------------------------
  var langs = ['国语', '粤语', '闽南语', '英语', '日语', '影视'];
  var browsing = null;
  function chip(box, text, action) {
    var b = el('button', '', text);
    b.type = 'button';
    b.addEventListener('click', action);
    box.appendChild(b);
  }
  function openList(by, n, title) {
    browsing = {by: by, n: n, offset: 0};
    $('browse-title').textContent = title;
    $('browse-menu').hidden = true;
    $('browse-list').hidden = false;
    moreList(false);
  }
  function moreList(append) {
    var b = browsing;
    get('list?by=' + b.by + '&n=' + b.n + '&offset=' + b.offset).then(function (a) {
      fill($('browse-songs'), a.songs || [], append);
      b.offset += (a.songs || []).length;
      $('browse-more').hidden = b.offset >= a.total;
    }).catch(function () {});
  }
  langs.forEach(function (name, i) { chip($('langs'), name, function () { openList('lang', i, name); }); });
  for (var n = 1; n <= 16; n++) {
    (function (n) { chip($('lengths'), n + '字', function () { openList('len', n, n + '字歌名'); }); })(n);
  }
  $('browse-more').addEventListener('click', function () { moreList(true); });
  $('browse-back').addEventListener('click', function () {
    $('browse-menu').hidden = false;
    $('browse-list').hidden = true;
  });
  var singerAsked = 0;
  function loadSingers() {
    var mine = ++singerAsked;
    get('singers?q=' + encodeURIComponent($('singer-q').value.trim())).then(function (a) {
      if (mine !== singerAsked) return;
      var box = $('singers');
      box.textContent = '';
      (a.singers || []).forEach(function (s) {
        chip(box, s.name, function () { openList('singer', s.n, s.name); });
      });
    }).catch(function () {});
  }
  $('singer-q').addEventListener('input', loadSingers);

  // --- queue and the bar's answer: polled, so every page and the TV agree ----
  var shownQueue = '';
  var barSerial = -1;
  // The bar's notice: shown as the TV's banner shows it, for the time it has left there; a new one replaces it.
  var noticeSerial = -1;
  var barNoticeTimer = 0;
  function barNotice(s) {
    var box = $('bar-notice');
    if (!s.notice) {
      clearTimeout(barNoticeTimer);
      box.hidden = true;
      return;
    }
    if (s.notice_serial === noticeSerial) return;
    noticeSerial = s.notice_serial;
    box.textContent = s.notice;  // the bar's text as it is, never markup
    box.hidden = false;
    clearTimeout(barNoticeTimer);
    barNoticeTimer = setTimeout(function () { box.hidden = true; }, s.notice_ms);
  }
  function queueRow(item, i, count) {
    var li = el('li');
    li.appendChild(el('span', 'no', String(i + 1)));
    var info = el('div', 'info');
    info.appendChild(el('div', 'title', item.title));
    // The player keeps the song it plays at the top of the queue until it has played it.
    if (i === 0) info.appendChild(el('div', 'sub', '正在播放'));
    li.appendChild(info);
    if (i > 0) {
      var top = el('button', '', '置顶');
      top.type = 'button';
      top.addEventListener('click', function () { post('top', {key: item.key}).then(said).then(poll).catch(function () {}); });
      li.appendChild(top);
    }
    var del = el('button', '', '删除');
    del.type = 'button';
    del.addEventListener('click', function () { post('remove', {key: item.key}).then(said).then(poll).catch(function () {}); });
    li.appendChild(del);
    return li;
  }
  function poll() {
    return get('state').then(function (s) {
      var text = JSON.stringify(s.queue) + (s.queue_error || '');
      if (text !== shownQueue) {
        shownQueue = text;
        var list = $('queue-list');
        list.textContent = '';
        s.queue.forEach(function (item, i) { list.appendChild(queueRow(item, i, s.queue.length)); });
        $('queue-empty').hidden = s.queue.length > 0;
        $('queue-count').textContent = s.queue.length ? '(' + s.queue.length + ')' : '';
        $('queue-error').hidden = !s.queue_error;
        $('queue-error').textContent = s.queue_error || '';
      }
      barNotice(s);
      if (s.bar_serial !== barSerial) {
        barSerial = s.bar_serial;
        $('bar-answer').textContent = s.bar || '';
      }
    }).catch(function () {});
  }
  setInterval(poll, 700);

  // --- player --------------------------------------------------------------
  document.querySelectorAll('.pad button').forEach(function (b) {
    b.addEventListener('click', function () {
      post('player', {cmd: b.getAttribute('data-cmd')}).then(function () { notice(b.textContent); }).catch(function () {});
    });
  });

  // --- drinks --------------------------------------------------------------
  var tableNames = {wine: '酒类', coco: '饮料', cafe: '咖啡 茶', disc: '小碟'};
  var drinks = null;
  var table = 'wine';
  function drinkRow(item) {
    var li = el('li');
    if (item.pic) {
      var img = el('img');
      img.alt = '';
      img.src = 'pic/' + item.table + '/' + item.id;
      li.appendChild(img);
    } else {
      li.appendChild(el('div', 'noimg'));
    }
    var info = el('div', 'info');
    info.appendChild(el('div', 'title', item.name));
    info.appendChild(el('div', 'sub', '￥' + item.price));
    li.appendChild(info);
    var qty = 1;
    var box = el('div', 'qty');
    var minus = el('button', '', '−');
    var count = el('span', '', '1');
    var plus = el('button', '', '+');
    minus.type = plus.type = 'button';
    minus.setAttribute('aria-label', '减少');
    plus.setAttribute('aria-label', '增加');
    minus.addEventListener('click', function () { if (qty > 1) count.textContent = --qty; });
    plus.addEventListener('click', function () { if (qty < 99) count.textContent = ++qty; });
    box.appendChild(minus); box.appendChild(count); box.appendChild(plus);
    li.appendChild(box);
    var order = el('button', 'order', '下单');
    order.type = 'button';
    order.addEventListener('click', function () {
      $('bar-answer').textContent = '正在发送…';
      post('order', {table: item.table, id: item.id, qty: qty}).then(function (a) {
        if (a.error) $('bar-answer').textContent = a.error;
      }).catch(function () {});
    });
    li.appendChild(order);
    return li;
  }
  function showTable() {
    document.querySelectorAll('#tables button').forEach(function (b) {
      b.classList.toggle('on', b.getAttribute('data-table') === table);
    });
    var list = $('drink-list');
    list.textContent = '';
    (drinks || []).filter(function (d) { return d.table === table; }).forEach(function (d) {
      list.appendChild(drinkRow(d));
    });
  }
  Object.keys(tableNames).forEach(function (t) {
    chip($('tables'), tableNames[t], function () { table = t; showTable(); });
    $('tables').lastChild.setAttribute('data-table', t);
  });
  function loadDrinks() {
    if (drinks) return;
    get('drinks').then(function (a) {
      if (a.error) { $('bar-answer').textContent = a.error; return; }
      drinks = a.items || [];
      showTable();
    }).catch(function () {});
  }
  $('waiter').addEventListener('click', function () {
    $('bar-answer').textContent = '正在呼叫…';
    post('waiter', {}).catch(function () {});
  });

  // --- the room's bill, asked from the bar as the TV's "消费清单" asks -----------
  var billAsked = 0;
  function showBill(b) {
    var table = $('bill-items');
    table.textContent = '';
    $('bill-caption').textContent = '';
    $('bill-text').textContent = '';
    $('bill-text').hidden = b.state === 'shown';
    if (b.state === 'shown') {
      $('bill-caption').textContent = (b.lines || [])[0] || '';
      (b.items || []).forEach(function (item) {
        var tr = el('tr');
        tr.appendChild(el('td', '', item.name));
        tr.appendChild(el('td', 'n', '× ' + item.qty));
        tr.appendChild(el('td', 'n', '￥' + item.amount));
        table.appendChild(tr);
      });
      if (b.omitted) {
        var more = el('tr');
        var td = el('td', '', '……另有' + b.omitted + '项');
        td.colSpan = 3;
        more.appendChild(td);
        table.appendChild(more);
      }
      var total = el('tr', 'total');
      total.appendChild(el('td', '', '总计金额'));
      total.appendChild(el('td', 'n', ''));
      total.appendChild(el('td', 'n', '￥' + b.total));
      table.appendChild(total);
    } else {
      $('bill-text').textContent = (b.lines || []).join('\n');
    }
  }
  function followBill(b, mine, tries) {
    if (mine !== billAsked) return;
    showBill(b);
    if (b.state === 'waiting' && tries < 20) {
      setTimeout(function () {
        get('bill').then(function (a) { followBill(a, mine, tries + 1); }).catch(function () {});
      }, 300);
    }
  }
  $('bill-open').addEventListener('click', function () {
    var mine = ++billAsked;
    $('bill').hidden = false;
    showBill({state: 'waiting', lines: ['正在向吧台查询……']});
    post('bill', {}).then(function (b) { followBill(b, mine, 0); }).catch(function () {});
  });
  $('bill-close').addEventListener('click', function () {
    ++billAsked;
    $('bill').hidden = true;
  });

  show();
  loadSingers();
  poll();
})();
