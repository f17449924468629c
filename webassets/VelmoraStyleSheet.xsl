<?xml version="1.0" encoding="ISO-8859-1"?>
<!-- Shows an XML result document in a browser: the report text as
     preformatted blocks, headers, literature citations and anchors. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="ISO-8859-1"/>
  <xsl:strip-space elements="Velmora"/>

  <xsl:template match="/Velmora">
    <html>
      <head>
        <title>Velmora results</title>
        <style>
          body { background-color: white; font-size: 8pt; font-family: "Courier New", monospace; }
          pre { margin: 0; font-family: "Courier New", monospace; }
          h2 { font-family: verdana, helvetica, sans-serif; font-size: 12pt; }
          .reference { margin: 0 0 0 2em; font-style: italic; }
          .title { font-weight: bold; }
          .table { color: #003366; }
        </style>
      </head>
      <body>
        <xsl:apply-templates/>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="data">
    <pre><xsl:value-of select="."/></pre>
  </xsl:template>

  <xsl:template match="header">
    <h2><xsl:value-of select="normalize-space(.)"/></h2>
  </xsl:template>

  <xsl:template match="Reference">
    <div class="reference"><xsl:value-of select="."/></div>
  </xsl:template>

  <xsl:template match="A">
    <a name="{@NAME}" id="{@NAME}"></a>
  </xsl:template>

  <xsl:template match="title">
    <pre class="title"><xsl:value-of select="."/></pre>
  </xsl:template>

  <!-- Tables and other named blocks of the analyses. -->
  <xsl:template match="*">
    <pre class="table"><xsl:value-of select="."/></pre>
  </xsl:template>
</xsl:stylesheet>
