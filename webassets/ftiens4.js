// Navigation tree of a result document.
//
// The navigation script of a result (<name>.js) describes the tree with four
// calls: gFld(title, link) makes a folder, insFld(parent, folder) and
// insDoc(parent, entry) hang a folder or an entry into a parent folder, and
// gLnk(target, title, link) makes a document entry. The tree page then calls
// initializeDocument(), which draws the tree. Titles are HTML (the writer has
// escaped the names in them); links open in the result frame.

// Options; the navigation script sets them before the tree is drawn.
var USETEXTLINKS = 1;   // a folder's title follows its link
var STARTALLOPEN = 0;   // all folders open at start
var WRAPTEXT = 1;       // long titles wrap
var PRESERVESTATE = 0;  // remember open folders while the browser session lasts
var HIGHLIGHT = 1;      // mark the entry last clicked
var ICONPATH = '';      // kept for the navigation script; the tree draws no images
var foldersTree = null;

var vsTree = {
  nextId: 0,
  selected: null,
  // Folder of this script, where its style sheet lies too.
  base: (function () {
    var s = document.currentScript;
    if (!s || !s.src) return '';
    return s.src.substring(0, s.src.lastIndexOf('/') + 1);
  })(),
  // Target letters of gLnk: R the result frame, B a new window, T the whole
  // window, S the tree frame itself.
  targets: { R: 'basefrm', B: '_blank', T: '_top', S: '_self' }
};

function vsNode(kind, title, link, target) {
  this.kind = kind;
  this.title = String(title);
  this.link = link ? String(link) : '';
  this.target = target;
  this.children = [];
  this.isOpen = false;
  this.id = vsTree.nextId++;
  this.box = null;
  this.toggle = null;
}

function gFld(title, link) {
  return new vsNode('folder', title, link, 'basefrm');
}

function gLnk(target, title, link) {
  return new vsNode('doc', title, link, vsTree.targets[target] || 'basefrm');
}

function insFld(parent, folder) {
  parent.children.push(folder);
  return folder;
}

function insDoc(parent, entry) {
  parent.children.push(entry);
  return entry;
}

// Links are file names with anchors; anything that would run script is refused.
function vsSafeLink(link) {
  return link !== '' && !/^\s*(javascript|data|vbscript):/i.test(link);
}

function vsStateKey() {
  return 'vsTreeState:' + location.pathname;
}

function vsLoadState() {
  if (!PRESERVESTATE) return null;
  try {
    var s = window.sessionStorage.getItem(vsStateKey());
    return s ? s.split(',') : null;
  } catch (e) {
    return null;
  }
}

function vsSaveState() {
  if (!PRESERVESTATE || !foldersTree) return;
  var open = [];
  (function walk(n) {
    if (n.kind === 'folder' && n.isOpen) open.push(String(n.id));
    for (var i = 0; i < n.children.length; i++) walk(n.children[i]);
  })(foldersTree);
  try {
    window.sessionStorage.setItem(vsStateKey(), open.join(','));
  } catch (e) {
    // no storage for file pages: nothing to keep
  }
}

function vsSetOpen(node, open) {
  node.isOpen = open;
  if (node.box) node.box.style.display = open ? '' : 'none';
  if (node.toggle) node.toggle.textContent = open ? '\u25BE' : '\u25B8';
}

function vsSelect(row) {
  if (!HIGHLIGHT) return;
  if (vsTree.selected) vsTree.selected.className = vsTree.selected.className.replace(/ vsSelected$/, '');
  row.className += ' vsSelected';
  vsTree.selected = row;
}

function vsDraw(node, parentBox, depth, openIds) {
  var row = document.createElement('div');
  row.className = node.kind === 'folder' ? 'vsFolder' : 'vsDoc';
  row.style.paddingLeft = (depth * 14) + 'px';
  row.style.whiteSpace = WRAPTEXT ? 'normal' : 'nowrap';

  var mark = document.createElement('span');
  mark.className = 'vsMark';
  mark.style.display = 'inline-block';
  mark.style.width = '1em';
  mark.style.cursor = node.kind === 'folder' ? 'pointer' : 'default';
  mark.textContent = node.kind === 'folder' ? '\u25B8' : '\u00B7';
  row.appendChild(mark);

  var label = document.createElement('a');
  label.className = 'vsLabel';
  label.innerHTML = node.title;
  if (vsSafeLink(node.link) && (node.kind === 'doc' || USETEXTLINKS)) {
    label.href = node.link;
    label.target = node.target;
  }
  row.appendChild(label);
  parentBox.appendChild(row);

  if (node.kind !== 'folder') {
    label.onclick = function () { vsSelect(row); return true; };
    return;
  }
  var box = document.createElement('div');
  box.className = 'vsChildren';
  parentBox.appendChild(box);
  node.box = box;
  node.toggle = mark;
  mark.onclick = function () { vsSetOpen(node, !node.isOpen); vsSaveState(); };
  label.onclick = function () {
    vsSelect(row);
    vsSetOpen(node, label.href ? true : !node.isOpen);
    vsSaveState();
    return !!label.href;
  };
  for (var i = 0; i < node.children.length; i++) vsDraw(node.children[i], box, depth + 1, openIds);
  var open = depth === 0 || STARTALLOPEN || (openIds !== null && openIds.indexOf(String(node.id)) >= 0);
  vsSetOpen(node, !!open);
}

function initializeDocument() {
  if (typeof uaInfo !== 'undefined' && !uaInfo.dom) return;
  if (vsTree.base && !document.getElementById('vsTreeStyle')) {
    var css = document.createElement('link');
    css.id = 'vsTreeStyle';
    css.rel = 'stylesheet';
    css.href = vsTree.base + 'ftie4style.css';
    document.getElementsByTagName('head')[0].appendChild(css);
  }
  var holder = document.createElement('div');
  holder.id = 'vsTree';
  holder.style.marginTop = '16px';
  document.body.appendChild(holder);
  if (!foldersTree) {
    holder.textContent = 'No navigation entries.';
    return;
  }
  vsDraw(foldersTree, holder, 0, vsLoadState());
}
