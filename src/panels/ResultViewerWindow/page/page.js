// The viewer page: preview and editor, renderer and mode switches, and the messages to the
// window. Opened in a browser it posts nothing and keeps working.

const toolbar = document.querySelector('.toolbar');
const footer = document.querySelector('.footer');
const preview = document.getElementById('preview');
const editor = document.getElementById('editor');
const markdownItRendererButton = document.getElementById('markdownItRendererButton');
const legacyRendererButton = document.getElementById('legacyRendererButton');
const previewButton = document.getElementById('previewButton');
const editButton = document.getElementById('editButton');

const markdownItAvailable = typeof window.markdownit === 'function';
let rendererMode = markdownItAvailable ? 'markdown-it' : 'legacy';
let markdownItRenderer = null;
let mode = 'preview';
let pageTitle = originalTitle;
let currentThemeMode = initialThemeMode;
let pageImages = localImageDataURLs;
// The viewer's page loads ahead of its result; until the result arrives it reports no height.
let resultShown = !pageAwaitsResult;

editor.value = originalMarkdown;

// Posts only when the window offers a handler of that name.
function postMessage(name, payload) {
  const handlers = window.quillmotMessageHandlers;
  if (handlers && handlers[name] && typeof handlers[name].postMessage === 'function') {
    handlers[name].postMessage(payload);
  }
}

function applyThemeMode() {
  if (currentThemeMode === 'light' || currentThemeMode === 'dark') {
    document.documentElement.setAttribute('data-theme', currentThemeMode);
  } else {
    document.documentElement.removeAttribute('data-theme');
  }
}

function renderContent(markdown) {
  if (rendererMode === 'markdown-it' && markdownItAvailable) {
    if (!markdownItRenderer) {
      markdownItRenderer = createMarkdownItRenderer(window.markdownit, pageImages);
    }
    return markdownItRenderer.render(markdown);
  }
  return renderFallbackMarkdown(markdown, pageImages);
}

// The request block and the rendered answer of the editor's current text.
function renderedDocumentHTML() {
  const sections = splitMarkdownSections(editor.value);
  return questionHTML(metadataField('Question', sections.metadata)) + renderContent(sections.content);
}

function refreshPreview() {
  preview.innerHTML = renderedDocumentHTML();
  notifyContentHeight();
}

function updateRendererButtons() {
  markdownItRendererButton.classList.toggle('active', rendererMode === 'markdown-it');
  legacyRendererButton.classList.toggle('active', rendererMode === 'legacy');
  markdownItRendererButton.disabled = mode === 'edit' || !markdownItAvailable;
  legacyRendererButton.disabled = mode === 'edit';
}

function setRendererMode(requested) {
  rendererMode = requested === 'markdown-it' && markdownItAvailable ? 'markdown-it' : 'legacy';
  updateRendererButtons();
  refreshPreview();
}

function setMode(requested) {
  const leavingEditor = mode === 'edit' && requested !== 'edit';
  mode = requested === 'edit' ? 'edit' : 'preview';
  document.body.classList.toggle('editing', mode === 'edit');
  previewButton.classList.toggle('active', mode === 'preview');
  editButton.classList.toggle('active', mode === 'edit');
  updateRendererButtons();
  if (mode === 'edit') {
    editor.focus();
  }
  if (leavingEditor) {
    refreshPreview();
  } else {
    notifyContentHeight();
  }
}

function updatePreviewImageFit() {
  const styles = window.getComputedStyle(preview);
  const reserved = toolbar.offsetHeight + footer.offsetHeight + parseFloat(styles.paddingTop || '0')
    + parseFloat(styles.paddingBottom || '0') + 28;
  const available = Math.max(160, Math.floor(window.innerHeight - reserved));
  document.documentElement.style.setProperty('--preview-image-max-height', available + 'px');
}

function notifyContentHeight() {
  if (!resultShown) {
    return;
  }
  window.requestAnimationFrame(function () {
    updatePreviewImageFit();
    const pane = mode === 'edit' ? editor : preview;
    const height = Math.ceil(toolbar.offsetHeight + footer.offsetHeight + pane.scrollHeight);
    postMessage('quillmotContentHeight', height);
  });
}

markdownItRendererButton.addEventListener('click', function () { setRendererMode('markdown-it'); });
legacyRendererButton.addEventListener('click', function () { setRendererMode('legacy'); });
previewButton.addEventListener('click', function () { setMode('preview'); });
editButton.addEventListener('click', function () { setMode('edit'); });

editor.addEventListener('input', function () {
  refreshPreview();
  postMessage('quillmotMarkdownChanged', editor.value);
});

document.getElementById('copyButton').addEventListener('click', function () {
  postMessage('quillmotCopyPlain', editor.value);
});
document.getElementById('copyMarkdownButton').addEventListener('click', function () {
  postMessage('quillmotCopyMarkdown', editor.value);
});
document.getElementById('continueButton').addEventListener('click', function () {
  postMessage('quillmotContinueInChatGPT', editor.value);
});
document.getElementById('saveHTMLButton').addEventListener('click', function () {
  postMessage('quillmotSaveHTML', {
    title: pageTitle,
    themeMode: currentThemeMode,
    contentHTML: renderedDocumentHTML(),
  });
});

// Links never navigate the page; the window decides what opens.
document.addEventListener('click', function (event) {
  const link = event.target && event.target.closest ? event.target.closest('a[href]') : null;
  if (!link) {
    return;
  }
  event.preventDefault();
  postMessage('quillmotOpenURL', link.href);
});

['click', 'scroll', 'keydown', 'wheel', 'pointerdown'].forEach(function (type) {
  window.addEventListener(type, function () { postMessage('quillmotInteraction', 'pin'); }, { passive: true });
});
window.addEventListener('resize', notifyContentHeight);

// Shows a result afresh: preview mode, the preferred renderer, the top of the page.
function showResult(result) {
  pageTitle = String(result.title);
  document.title = pageTitle;
  currentThemeMode = result.themeMode;
  pageImages = result.images || {};
  markdownItRenderer = null;
  rendererMode = markdownItAvailable ? 'markdown-it' : 'legacy';
  editor.value = String(result.markdown);
  if (typeof window.closeImageLightbox === 'function') {
    window.closeImageLightbox();
  }
  mode = 'preview';
  document.body.classList.remove('editing');
  previewButton.classList.add('active');
  editButton.classList.remove('active');
  updateRendererButtons();
  resultShown = true;
  applyThemeMode();
  refreshPreview();
  window.scrollTo(0, 0);
}

updateRendererButtons();
